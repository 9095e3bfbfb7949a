// Parse speed of the model importers on large files: a Metasequoia document
// and a LightWave object of over 100,000 vertices each, in MB/s beside a
// memcpy of the same bytes (the floor any parser of them stands on); and the
// X import beside the utility library's X loader alone, which is its share
// of the import.
#include <d3dx9.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench.h"
#include "models/import/lwo_reader.h"
#include "models/import/mqo_reader.h"
#include "models/x_import.h"
#include "support/d3d_fixture.h"
#include "support/lwo_writer.h"
#include "support/mqo_writer.h"
#include "support/x_writer.h"

namespace {

// 320 squared is 102,400 vertices; the quads between them number 319 squared, 101,761, which is
// the face count FileRow checks.
constexpr int kSide = 320;  // a grid of 320 x 320 = 102,400 vertices

// Limits wide enough that every vertex and face of the grid is kept.
KXL::ImportLimits Wide() {
  // 1 << 20 is 1,048,576 faces and 1 << 22 is 4,194,304 vertices, both above every grid here.
  KXL::ImportLimits limits;
  limits.Faces = 1 << 20;
  limits.Vertices = 1 << 22;
  return limits;
}

kxtest::Bytes LargeMqo() {
  kxtest::MqoFile f;
  f.materials = {{"grid", std::string("col(0.800 0.800 0.800 1.000)"), std::string("C:\\maps\\grid.bmp")}};
  kxtest::MqoObjectEntry o;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) o.vertices.push_back({x * 1.25, (x ^ y) * 0.01, y * 1.25});
  for (int y = 0; y + 1 < kSide; ++y) {
    for (int x = 0; x + 1 < kSide; ++x) {
      const int v = y * kSide + x;
      const double u0 = double(x) / kSide, v0 = double(y) / kSide, d = 1.0 / kSide;
      // Each quad's UVs are its four corners in the same order as its vertices, a step d = 1/320
      // apart: at x = 1, y = 0 the u values are 0.003125 and 0.00625.
      o.faces.push_back({{v, v + 1, v + kSide + 1, v + kSide}, 0, {u0, v0, u0 + d, v0, u0 + d, v0 + d, u0, v0 + d}});
    }
  }
  f.objects = {o};
  return kxtest::MqoBytes(f);
}

kxtest::Bytes LargeLwo() {
  kxtest::LwoFile f;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) f.points.push_back({x * 1.25f, float(x ^ y) * 0.01f, y * 1.25f});
  f.surfaces = {"Even", "Odd"};
  for (int y = 0; y + 1 < kSide; ++y) {
    for (int x = 0; x + 1 < kSide; ++x) {
      const int v = y * kSide + x;
      // The surface number alternates between 1 and 2 in a checkerboard by the parity of x + y.
      f.polygons.push_back({{v, v + 1, v + kSide + 1, v + kSide}, 1 + ((x + y) & 1), {}});
    }
  }
  f.surfs = {{"Even", std::array<uint8_t, 3>{200, 40, 40}, 4, true},
             {"Odd", std::array<uint8_t, 3>{40, 40, 200}, 4, true}};
  return kxtest::LwoBytes(f);
}

void Figure(const char* name, size_t bytes, double parse_ns, double copy_ns) {
  const double mb = double(bytes) / 1e6;
  // MB/s is megabytes over seconds: 20 MB parsed in 40,000,000 ns gives 20 / 0.04 = 500.
  std::printf("%-*s %12.1f %12.1f   MB/s (parse, memcpy of the same %.1f MB)\n", kxbench::kNameWidth, name,
              mb / (parse_ns * 1e-9), mb / (copy_ns * 1e-9), mb);
}

template <typename Parse>
void FileRow(const char* name, const kxtest::Bytes& bytes, Parse parse) {
  size_t faces = 0;
  std::vector<uint8_t> copy(bytes.size());
  unsigned checksum = 0;
  // With one call per round and five rounds, each figure is the median of five single parses or
  // copies.
  const kxbench::PairNs ns = kxbench::NsPerOpPair(
      [&] { faces = parse(bytes.data(), bytes.size(), Wide()).Faces.size(); },
      [&] {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        // The copied byte is summed into a checksum that the check below reads, so the copy's
        // result is used.
        checksum += copy[bytes.size() / 2] + 1u;
      },
      1, 5);
  const double parse_ns = ns.kx, copy_ns = ns.peer;
  Figure(name, bytes.size(), parse_ns, copy_ns);
  // Prints a note only when the parse kept other than 101,761 faces or the checksum is still zero.
  if (faces != size_t(kSide - 1) * size_t(kSide - 1) || checksum == 0)
    std::printf("  (unexpected face count %u)\n", unsigned(faces));
}

// 16-bit indices hold at most 65,535 vertices: a grid of 180 x 180.
constexpr int kXSide = 180;

kxtest::Bytes LargeX() {
  kxtest::XMeshFile f;
  for (int y = 0; y < kXSide; ++y) {
    for (int x = 0; x < kXSide; ++x) {
      f.positions.push_back({x * 1.25, (x ^ y) * 0.01, y * 1.25});
      f.normals.push_back({0, 1, 0});
      f.uvs.push_back({double(x) / kXSide, double(y) / kXSide});
    }
  }
  for (int y = 0; y + 1 < kXSide; ++y) {
    for (int x = 0; x + 1 < kXSide; ++x) {
      const int v = y * kXSide + x;
      // Two triangles per quad: 180 x 180 = 32,400 vertices fit 16-bit indices, and 179 x 179 x 2
      // = 64,082 faces.
      f.faces.push_back({v, v + kXSide, v + 1});
      f.faces.push_back({v + 1, v + kXSide, v + kXSide + 1});
      // Both triangles of a quad share one of the two materials, alternating in a checkerboard.
      f.face_materials.push_back((x + y) & 1);
      f.face_materials.push_back((x + y) & 1);
    }
  }
  f.materials = std::vector<kxtest::XMaterialEntry>{{{0.8, 0.2, 0.2, 1}, "grid.bmp"}, {{0.2, 0.2, 0.8, 1}, ""}};
  return kxtest::XBytes(f);
}

void XRow() {
  // Both the X import and the utility library's loader take this device.
  const kxtest::D3DFixture fixture(64, 64);
  if (!fixture.Ok()) {
    std::printf("X import: no device\n");
    return;
  }
  const kxtest::Bytes bytes = LargeX();
  size_t faces = 0;
  kxbench::RowPair(
      "X import, 32,400 vertices / X loader alone",
      [&] { faces = KXL::XMeshParse(bytes.data(), bytes.size(), fixture.Device(), Wide()).Faces.size(); },
      [&] {
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* adjacency = nullptr;
        ID3DXBuffer* materials = nullptr;
        DWORD count = 0;
        // Only a successful load has objects to release.
        if (SUCCEEDED(D3DXLoadMeshFromXInMemory(bytes.data(), DWORD(bytes.size()), D3DXMESH_SYSTEMMEM,
                                                fixture.Device(), &adjacency, &materials, nullptr, &count,
                                                &mesh))) {
          mesh->Release();
          adjacency->Release();
          if (materials) materials->Release();
        }
      },
      1, 5);
  // Expects both triangles of each of the 179 x 179 quads.
  if (faces != size_t(kXSide - 1) * size_t(kXSide - 1) * 2)
    std::printf("  (unexpected face count %u)\n", unsigned(faces));
}

void ImportBench() {
  // Each file is built once before its row; only the parsing and the copying are timed.
  FileRow("MQO parse, 102,400 vertices", LargeMqo(), KXL::MqoParse);
  FileRow("LWO parse, 102,400 points", LargeLwo(), KXL::LwoParse);
  XRow();
}

const kxbench::Register kRegister("import", ImportBench);

}  // namespace
