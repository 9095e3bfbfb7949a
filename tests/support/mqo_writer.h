// Writes Metasequoia documents from a plain description, as lines a test can
// edit before joining them (CR LF, which the header requires). Tokens are
// written the way the format spells them: col(r g b a), tex("path"),
// V(...), M(m), UV(...). Platform-free.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "support/text_lines.h"

namespace kxtest {

struct MqoMaterialEntry {
  std::string name = "mat";
  std::optional<std::string> col;  // the token as written, e.g. "col(1.000 1.000 1.000 1.000)"
  std::optional<std::string> tex;  // the path inside tex("...")
};

struct MqoFaceEntry {
  std::vector<int> vertices;
  std::optional<int> material;
  std::vector<double> uvs;  // written as UV(...) when not empty
};

struct MqoObjectEntry {
  std::string name = "obj";
  bool mirror = false;
  std::vector<std::array<double, 3>> vertices;
  std::vector<MqoFaceEntry> faces;
  std::optional<int> vertex_count;  // written instead of vertices.size()
  std::optional<int> face_count;    // written instead of faces.size()
};

struct MqoFile {
  std::vector<MqoMaterialEntry> materials;
  std::vector<MqoObjectEntry> objects;
  Lines after_eof = {"trailing text", "Object \"ghost\" {", "}"};
};

// One object of 4 vertices and 2 triangles in material 0, which has the
// colour (0.5, 0.25, 1, 1) and the texture C:\work\wood.bmp; each face has a
// UV list; a second material is plain.
inline MqoFile MqoSample() {
  MqoFile f;
  f.materials = {{"wood", std::string("col(0.500 0.250 1.000 1.000)"), std::string("C:\\work\\wood.bmp")},
                 {"plain", std::nullopt, std::nullopt}};
  MqoObjectEntry o;
  o.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 20, 5}, {0, 20, -5}};
  o.faces = {{{0, 1, 2}, 0, {0, 0, 1, 0, 1, 1}}, {{0, 2, 3}, 0, {0, 0, 1, 1, 0, 1}}};
  f.objects = {o};
  return f;
}

inline Lines MqoLines(const MqoFile& f) {
  Lines out = {"Metasequoia Document", "Format Text Ver 1.0", "", "Scene {", "\tamb 0.250 0.250 0.250", "}"};
  if (!f.materials.empty()) {
    out.push_back("Material " + std::to_string(f.materials.size()) + " {");
    for (const MqoMaterialEntry& m : f.materials) {
      std::string line = "\t\"" + m.name + "\" shader(3)";
      if (m.col) line += " " + *m.col;
      line += " dif(0.800) amb(0.600)";
      if (m.tex) line += " tex(\"" + *m.tex + "\")";
      out.push_back(line);
    }
    out.push_back("}");
  }
  for (const MqoObjectEntry& o : f.objects) {
    out.push_back("Object \"" + o.name + "\" {");
    out.push_back("\tvisible 15");
    if (o.mirror) out.push_back("\tmirror 1");
    out.push_back("\tvertex " + std::to_string(o.vertex_count.value_or(int(o.vertices.size()))) + " {");
    for (const auto& v : o.vertices)
      out.push_back("\t\t" + Num(v[0], "%.4f") + " " + Num(v[1], "%.4f") + " " + Num(v[2], "%.4f"));
    out.push_back("\t}");
    out.push_back("\tface " + std::to_string(o.face_count.value_or(int(o.faces.size()))) + " {");
    for (const MqoFaceEntry& face : o.faces) {
      std::string line = "\t\t" + std::to_string(face.vertices.size()) + " V(";
      for (size_t i = 0; i < face.vertices.size(); ++i)
        line += (i ? " " : "") + std::to_string(face.vertices[i]);
      line += ")";
      if (face.material) line += " M(" + std::to_string(*face.material) + ")";
      if (!face.uvs.empty()) {
        line += " UV(";
        for (size_t i = 0; i < face.uvs.size(); ++i) line += (i ? " " : "") + Num(face.uvs[i], "%.5f");
        line += ")";
      }
      out.push_back(line);
    }
    out.push_back("\t}");
    out.push_back("}");
  }
  out.push_back("Eof");
  out.insert(out.end(), f.after_eof.begin(), f.after_eof.end());
  return out;
}

inline Bytes MqoBytes(const MqoFile& f, const std::string& eol = "\r\n") {
  return LinesJoin(MqoLines(f), eol);
}

}  // namespace kxtest
