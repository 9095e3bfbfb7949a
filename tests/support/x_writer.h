// Writes DirectX X files in the text layout ("xof 0303txt 0032") holding one
// mesh: vertices, triangles, and optionally normals, texture coordinates,
// vertex colours and a material list with texture file names. Platform-free.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.h"
#include "support/text_lines.h"

namespace kxtest {

struct XMaterialEntry {
  std::array<double, 4> diffuse = {1, 1, 1, 1};  // r, g, b, a
  std::string texture;                           // TextureFilename when not empty
};

struct XMeshFile {
  std::vector<std::array<double, 3>> positions;
  std::vector<std::array<int, 3>> faces;
  std::vector<std::array<double, 3>> normals;     // MeshNormals (one per vertex, faces as the mesh's)
  std::vector<std::array<double, 2>> uvs;         // MeshTextureCoords
  std::vector<std::array<double, 4>> colours;     // MeshVertexColors r, g, b, a
  std::optional<std::vector<XMaterialEntry>> materials;  // MeshMaterialList
  std::vector<int> face_materials;  // one per face; empty: all 0
};

// A cube of side 2 around the origin: 8 vertices, 12 triangles, one plain
// material of diffuse (0.5, 0.25, 1, 1), normals along the corners' diagonals.
inline XMeshFile XCube() {
  XMeshFile f;
  for (int i = 0; i < 8; ++i) f.positions.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    f.faces.push_back({q[0], q[1], q[2]});
    f.faces.push_back({q[0], q[2], q[3]});
  }
  for (const auto& p : f.positions) f.normals.push_back({p[0] * 0.57735, p[1] * 0.57735, p[2] * 0.57735});
  f.materials = std::vector<XMaterialEntry>{{{0.5, 0.25, 1.0, 1.0}, ""}};
  return f;
}

inline std::string XNum(double v) { return Num(v, "%.6f"); }

// Elements joined by `,` and the list ended by `;`, as the text layout writes
// arrays.
inline void XList(Lines* out, const std::vector<std::string>& items) {
  for (size_t i = 0; i < items.size(); ++i) out->push_back("  " + items[i] + (i + 1 < items.size() ? "," : ";"));
}

// The triangles as the mesh and its normals list them.
inline std::vector<std::string> XFaceItems(const XMeshFile& f) {
  std::vector<std::string> items;
  for (const auto& t : f.faces)
    items.push_back("3;" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + ";");
  return items;
}

inline Lines XLines(const XMeshFile& f) {
  Lines out = {"xof 0303txt 0032", "", "Mesh mesh {", " " + std::to_string(f.positions.size()) + ";"};
  std::vector<std::string> items;
  for (const auto& p : f.positions) items.push_back(XNum(p[0]) + ";" + XNum(p[1]) + ";" + XNum(p[2]) + ";");
  XList(&out, items);
  out.push_back(" " + std::to_string(f.faces.size()) + ";");
  XList(&out, XFaceItems(f));
  if (f.materials) {
    out.push_back(" MeshMaterialList {");
    out.push_back("  " + std::to_string(f.materials->size()) + ";");
    out.push_back("  " + std::to_string(f.faces.size()) + ";");
    items.clear();
    for (size_t i = 0; i < f.faces.size(); ++i)
      items.push_back(std::to_string(i < f.face_materials.size() ? f.face_materials[i] : 0));
    XList(&out, items);
    for (const XMaterialEntry& m : *f.materials) {
      out.push_back("  Material {");
      out.push_back("   " + XNum(m.diffuse[0]) + ";" + XNum(m.diffuse[1]) + ";" + XNum(m.diffuse[2]) + ";" +
                    XNum(m.diffuse[3]) + ";;");
      out.push_back("   8.000000;");
      out.push_back("   0.000000;0.000000;0.000000;;");
      out.push_back("   0.000000;0.000000;0.000000;;");
      if (!m.texture.empty()) out.push_back("   TextureFilename { \"" + m.texture + "\"; }");
      out.push_back("  }");
    }
    out.push_back(" }");
  }
  if (!f.normals.empty()) {
    out.push_back(" MeshNormals {");
    out.push_back("  " + std::to_string(f.normals.size()) + ";");
    items.clear();
    for (const auto& n : f.normals) items.push_back(XNum(n[0]) + ";" + XNum(n[1]) + ";" + XNum(n[2]) + ";");
    XList(&out, items);
    out.push_back("  " + std::to_string(f.faces.size()) + ";");
    XList(&out, XFaceItems(f));
    out.push_back(" }");
  }
  if (!f.uvs.empty()) {
    out.push_back(" MeshTextureCoords {");
    out.push_back("  " + std::to_string(f.uvs.size()) + ";");
    items.clear();
    for (const auto& t : f.uvs) items.push_back(XNum(t[0]) + ";" + XNum(t[1]) + ";");
    XList(&out, items);
    out.push_back(" }");
  }
  if (!f.colours.empty()) {
    out.push_back(" MeshVertexColors {");
    out.push_back("  " + std::to_string(f.colours.size()) + ";");
    items.clear();
    for (size_t i = 0; i < f.colours.size(); ++i) {
      const auto& c = f.colours[i];
      items.push_back(std::to_string(i) + ";" + XNum(c[0]) + ";" + XNum(c[1]) + ";" + XNum(c[2]) + ";" +
                      XNum(c[3]) + ";;");
    }
    XList(&out, items);
    out.push_back(" }");
  }
  out.push_back("}");
  return out;
}

inline Bytes XBytes(const XMeshFile& f, const std::string& eol = "\r\n") { return LinesJoin(XLines(f), eol); }

}  // namespace kxtest
