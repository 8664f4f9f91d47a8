/* Scan-data conversion library: scanner XML to SVF sheet text, SVF sheet
 * text to a JMF message. All strings are NUL-terminated UTF-8. Every pointer
 * the library hands out belongs to the library; the host copies what it
 * keeps. The host calls the functions from one thread at a time and never
 * re-enters QDC_Convert from the callback. */
#ifndef QDCONVERT_H
#define QDCONVERT_H

#include <stdint.h>

#if defined(QDC_BUILDING_LIBRARY)
#define QDC_API __attribute__((visibility("default")))
#else
#define QDC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The type argument of QDC_Convert. */
enum ConversionType {
  ScanXmlToSheetText = 0,
  SheetTextToJmf = 1
};

/* Outcome of the last QDC_Convert. */
enum ConversionResult {
  ConversionOk = 0,
  UnknownConversionType = 1, /* "no eligible convertion type" */
  XmlNotLoaded = 2,          /* "no eligible xml" */
  ConversionTooLarge = 3,    /* "input too large" or "output too large" */
  ConversionFailed = 4,      /* "conversion failed" (out of memory or an internal fault) */
  ConversionWarnings = 10    /* the warning list */
};

/* Receives the output of a conversion (type as the host passed it, the
 * output text, device as the host passed it, "" for a null device). For a
 * scanner XML that cannot be read it is called once more before, with type 2,
 * "no eligible xml" and the upper-cased device name. The texts are valid
 * until the next QDC_Convert. */
typedef void (*ConversionCallback)(int32_t type, const char* text, const char* device);

/* Registers (or replaces) the callback; resets the result code and the
 * last-error text. Returns 1. */
QDC_API unsigned char QDC_Init(ConversionCallback callback);

/* Null when the last conversion succeeded, else its warning or error text,
 * valid until the next QDC_GetLastError. */
QDC_API const char* QDC_GetLastError(void);

/* Converts input (the whole document text) and hands the result to the
 * callback before it returns. Null texts read as "". option "1" keeps dud
 * three-colour overprint rows in the JMF. Without a registered callback the
 * conversion runs and its result is only available through QDC_GetLastError. */
QDC_API void QDC_Convert(int32_t type, const char* input, const char* device, const char* option);

#ifdef __cplusplus
}
#endif

#endif /* QDCONVERT_H */
