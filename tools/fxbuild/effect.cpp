/*
 * Looks up parameters by name with a linear scan in which the first match wins, and formats a
 * diagnostic as file, line and message.
 */
#include "fxbuild/effect.h"

namespace fxbuild {

const Parameter* Effect::ParameterFind(const std::string& name) const {
  const int i = ParameterIndex(name);
  return i < 0 ? nullptr : &parameters[size_t(i)];
}

int Effect::ParameterIndex(const std::string& name) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == name) return int(i);
  return -1;
}

std::string DiagnosticFormat(const std::string& file, const Diagnostic& d) {
  return file + ":" + std::to_string(d.line) + ": " + d.message;
}

}  // namespace fxbuild
