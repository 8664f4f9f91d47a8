#pragma once
// Raised by the JMF measurement reader for a message that it cannot read: text
// that is no XML, a sender it does not handle, a sheet without a number.
#include "common/Str.h"

namespace vel {

class EInvalidXMLMeasurement : public EGeneralError {
 public:
  using EGeneralError::EGeneralError;
};

}  // namespace vel
