#include "platform/emf/FaceMap.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace plat::emf {

namespace {

// fontconfig already maps Arial, Courier New and Times New Roman; naming them
// here too keeps the result independent of the machine's configuration.
constexpr FaceSubstitution kSubstitutions[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Small Fonts", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"MS Serif", "Liberation Serif"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Batang", "Liberation Serif"},
};

bool sameFace(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::span<const FaceSubstitution> faceSubstitutions() { return kSubstitutions; }

std::string_view substituteFace(std::string_view windowsFace) {
  for (const auto& s : kSubstitutions) {
    if (sameFace(windowsFace, s.windowsFace)) return s.ourFace;
  }
  return windowsFace;
}

}  // namespace plat::emf
