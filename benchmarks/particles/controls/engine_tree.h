// The particle engine's tree of the bytes benchmark, behind a plain interface: the engine's
// particle classes share names with the controls' ones, so only engine_tree.cpp sees them.
#pragma once

#include <cstddef>
#include <memory>

namespace engine_tree {

// A particle tree preset made as a scene makes it: a stem whose spray emits 4,000 particles a
// second out of the centre that live 10 s, each carrying one leaf particle of 16 pixels.
class Tree {
public:
    Tree();
    ~Tree();
    // Its render object made as a slide makes it and stepped for two seconds of show at 60
    // steps a second (about 16,000 live particles, within the tree's bound of 16,383 and the
    // show's allowance, none dead yet); the live particles of the stem and the leaf, read from
    // their geometries.
    std::size_t Play();
    // The render object gone and every particle with it.
    void Stop();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

}  // namespace engine_tree
