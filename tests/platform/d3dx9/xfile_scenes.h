// One scene in the text and the binary .X forms, shared by the reader's tests and the
// fuzzer's seeds: frames, a template, normals, coordinates, materials and unknown objects.
#pragma once

#include <vector>

#include "tests/platform/d3dx9/xfile_writer.h"

namespace d3dx9_test {

// A quad and a triangle in a frame scaled by 2 (its name in UTF-8) inside a frame moved by
// 10 along x. The triangle's corner 1 has another normal than the quad's, so that vertex
// is split.
inline const char* const SceneText = R"(xof 0303txt 0032
// Comments of both kinds, a template, a header and a named material at the top.
# exported by hand
template Vector {
 <3D82AB5E-62DA-11CF-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}
Header { 1; 0; 1; }
Material Red {
 1.0;0.0;0.0;1.0;;
 8.0;
 0.5;0.5;0.5;;
 0.0;0.0;0.0;;
}
Frame Root {
 FrameTransformMatrix {
  1.0,0.0,0.0,0.0,
  0.0,1.0,0.0,0.0,
  0.0,0.0,1.0,0.0,
  10.0,0.0,0.0,1.0;;
 }
 Frame Würfel {
  FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }
  Mesh Quad {
   5;
   0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;, 5.0;5.0;5.0;;
   2;
   4;0,3,2,1;,
   3;0,1,4;;
   MeshNormals {
    2; 0.0;0.0;-1.0;, 0.0;1.0;0.0;;
    2; 4;0,0,0,0;, 3;0,1,1;;
   }
   MeshTextureCoords { 5; 0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.0;0.0;, 0.5;0.5;; }
   MeshMaterialList {
    2; 2; 0, 1;;
    { Red }
    Material {
     0.0;1.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;
     TextureFilename { "green.png"; }
    }
   }
   VertexDuplicationIndices { 1; 1; 0;; { unknown { nested } } }
  }
 }
}
)";

// The same scene in the binary form; lists are split where a writer might split them.
inline std::vector<std::uint8_t> SceneBinary(bool doubles) {
    using W = BinaryXWriter;
    W w(doubles);
    w.Token(W::Template).NameToken("Vector").Token(W::OBrace).GuidToken();
    w.Token(W::FloatType).NameToken("x").Token(W::Semicolon);
    w.Token(W::Array)
        .Token(W::Dword)
        .NameToken("y")
        .Token(W::OBracket)
        .IntegerToken(3)
        .Token(W::CBracket);
    w.Close();
    w.Open("Header").Ints({1, 0, 1}).Close();
    w.Open("Material", "Red").Floats({1, 0, 0, 1, 8, 0.5, 0.5, 0.5, 0, 0, 0}).Close();
    w.Open("Frame", "Root");
    w.Open("FrameTransformMatrix")
        .Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1})
        .Close();
    w.Open("Frame", "Child");
    w.Open("FrameTransformMatrix")
        .Floats({2, 0, 0, 0, 0, 2, 0, 0})
        .Floats({0, 0, 2, 0, 0, 0, 0, 1});
    w.Close();
    w.Open("Mesh", "Quad").GuidToken();
    w.IntegerToken(5)
        .Floats({0, 0, 0, 1, 0, 0, 1})
        .Token(W::Comma)
        .Floats({1, 0, 0, 1, 0, 5, 5, 5});
    w.Ints({2, 4, 0, 3}).Ints({2, 1}).IntegerToken(3).Ints({0, 1, 4});
    w.Open("MeshNormals")
        .Ints({2})
        .Floats({0, 0, -1, 0, 1, 0})
        .Ints({2, 4, 0, 0, 0, 0, 3, 0, 1, 1});
    w.Close();
    w.Open("MeshTextureCoords").Ints({5}).Floats({0, 1, 1, 1, 1, 0, 0, 0, 0.5, 0.5}).Close();
    w.Open("MeshMaterialList").Ints({2, 2, 0, 1});
    w.Token(W::OBrace).NameToken("Red").Token(W::CBrace);
    w.Open("Material").Floats({0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    w.Open("TextureFilename").StringToken("green.png", doubles).Close();
    w.Close().Close();
    w.Open("VertexDuplicationIndices").Ints({1, 1, 0}).Token(W::OBrace).NameToken("unknown");
    w.Token(W::OBrace).NameToken("nested").Token(W::CBrace).Token(W::CBrace).Close();
    w.Close().Close().Close();
    return w.bytes;
}

}  // namespace d3dx9_test
