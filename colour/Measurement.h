#pragma once
// TMeasurement: turns the text of one scan file into the processed
// measurement of its sheet. ReceiveProcessedFromXML reads the JMF message,
// ReceiveProcessedFromSVF the SVF sheet text; both look up targets in the
// job's ink targets and compute colour differences and tone values. No state:
// one call works on its own copies, so calls may run on several threads.
#include <string>
#include <string_view>

#include "colour/InvalidXMLMeasurement.h"
#include "colour/TargetsetDoc.h"
#include "common/Json.h"
#include "documents/AutoMatchDoc.h"
#include "documents/MeasurementProcessed.h"
#include "documents/PressDoc.h"

namespace pugi {
class xml_document;
}

namespace vel {

class TMeasurement {
 public:
  // Kinds of JMF message by their sender.
  enum TXMLSender {
    xsVelmora = 1,  // the system's own message with zq:ZoneDetails
    xsGrapho = 2,
    xsWebTech = 3,
    xsGICS = 4,
    xsDAC = 5,
    xsQualitronic = 6,
  };

  // it: the job's ink targets keyed by unit number, overprint, grey and
  // "paper"; aliases: the alias document (an empty object when none).
  // Throw EInvalidXMLMeasurement for a message that cannot be read.
  TMeasurementProcessed ReceiveProcessedFromXML(std::string_view source, const TPressDoc& pressDoc, const TJson& it,
                                                const TTargetsetDoc& targetset, const TAutoMatchDoc& autoMatchDoc,
                                                const TJson& aliases);
  // Throw EConvertError for a sheet text that cannot be read.
  TMeasurementProcessed ReceiveProcessedFromSVF(std::string_view source, const TPressDoc& pressDoc, const TJson& it,
                                                const TTargetsetDoc& targetset, const TAutoMatchDoc& autoMatchDoc,
                                                const TJson& aliases);

 private:
  // The sender kind of a loaded message; throws EInvalidXMLMeasurement when
  // no known sender fits.
  static int DetectXMLSender(const pugi::xml_document& document);
};

}  // namespace vel
