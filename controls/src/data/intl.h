// Process-wide separators and default date and time pictures used by every
// typed-data conversion.  The default pictures are kept in lower case and use
// "/" and ":" as placeholders for the current date and time separators.
#pragma once

#include "base/vapi.h"

namespace vellum {

struct IntlSettings {
    char thousandsSep = ',';
    char decimalSep = '.';
    char dateSep = '/';
    char timeSep = ':';
    char datePicture[16] = "mm/dd/yyyy";
    char timePicture[16] = "h:mm:ss ap";
};

IntlSettings& Intl();

// Where the settings come from: the Windows profile in the DLL, a table in
// tests of the pure code.  getString returns the length copied into out.
struct IntlSource {
    virtual ~IntlSource() = default;
    virtual int getString(const char* key, const char* def, char* out, int size) = 0;
    virtual int getInt(const char* key, int def) = 0;
};

// Reads every setting from the source; returns the result of the last read.
int LoadIntlSettings(IntlSource& source);

} // namespace vellum

VEXPORT int VAPI SetDecimalSep(int ch);
VEXPORT int VAPI SetThousandsSep(int ch);
VEXPORT int VAPI SetDateSep(int ch);
VEXPORT int VAPI SetTimeSep(int ch);
VEXPORT int VAPI SetDefDateFormat(const char* picture);
VEXPORT int VAPI SetDefTimeFormat(const char* picture);
