// TextureInfo: a texture with the size of the image it was made from, as the texture
// loaders hand it out.
#pragma once

#include "platform/d3dx9/d3dx9tex.h"
#include "scene/ComHolder.h"

struct TextureInfo {
    ComHolder<IDirect3DTexture9> texture;
    unsigned int width = 0;
    unsigned int height = 0;
    float aspect = 1.0f;  // height / width

    // Takes the texture (adding a reference) and the image size of `info`; an image without
    // a width keeps the aspect 1.0.
    void Assign(IDirect3DTexture9* t, const D3DXIMAGE_INFO& info) {
        if (t) t->AddRef();
        texture.Attach(t);
        SetSize(info.Width, info.Height);
    }
    void SetSize(unsigned int w, unsigned int h) {
        width = w;
        height = h;
        aspect = w ? float(h) / float(w) : 1.0f;
    }
};
