#pragma once
// Raised when a spectral density cannot be computed from a spectrum.
#include <stdexcept>

namespace vel {

class EMissingRemission : public std::runtime_error {
 public:
  EMissingRemission() : std::runtime_error("Missing remission") {}
};

}  // namespace vel
