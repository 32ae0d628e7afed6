#pragma once
// The one table from the Windows faces the programs and pages name to the
// Liberation faces of this system: the screen (through Qt's substitutions)
// and the pages' metrics and player both read it.
#include <span>
#include <string_view>

namespace plat::emf {

struct FaceSubstitution {
  const char* windowsFace;
  const char* ourFace;
};

// Every substitution, in a fixed order.
std::span<const FaceSubstitution> faceSubstitutions();

// The face to draw `windowsFace` with (compared without regard to case);
// an unknown face comes back as it is.
std::string_view substituteFace(std::string_view windowsFace);

}  // namespace plat::emf
