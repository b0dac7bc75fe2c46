// A warning for machines that still load an old mouse driver known to fault
// when a 32-bit program starts.  It can be suppressed from the warning itself.
#include "host/host.h"

#include <cstring>

namespace host {

const char* const kMouseWarningText =
    "Brindle CL for Windows has detected that a file POINTER.EXE is being LOADed into Windows.  "
    "Such a file is typically part of a mouse driver package.  There is a known problem with "
    "the Microsoft Mouse driver version 9.01 and Win32 applications, and you may receive a "
    "message about a GP fault in GROWSTUB.  If this occurs, click \"Close\" on that dialog box "
    "to make that message go away.  After that Brindle CL will function without problem.  To "
    "prevent this problem from occuring in the future, you can remove the POINTER.EXE filename "
    "from the \"LOAD=\" statement in the [windows] section in the system WIN.INI.\n\nYou can "
    "suppress the message you are reading now in future Brindle CL invocations by setting the "
    "\"SuppressMouseWarning\" entry to \"Yes\" in BRINDLE.INI or by clicking the \"Yes\" button "
    "below.";

bool load_line_names_pointer_exe(const char* load_line) {
    // The whole line is taken as one path: a line listing other programs
    // after the driver does not match.
    const char* name = load_line;
    if (name[0] != '\0' && name[1] == ':')
        name += 2;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    const char* dot = std::strrchr(name, '.');
    size_t name_length = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    const char* extension = dot ? dot : "";
    return name_length == 7 && _strnicmp(name, "pointer", 7) == 0 &&
           _stricmp(extension, ".exe") == 0;
}

void mouse_driver_warning() {
    char suppress[100];
    GetPrivateProfileStringA("Brindle CL", "SuppressMouseWarning", "No", suppress,
                             sizeof suppress, config_file_name());
    if (suppress[0] == 'y' || suppress[0] == 'Y')
        return;
    char load[100];
    GetProfileStringA("windows", "load", "default", load, sizeof load);
    if (!load_line_names_pointer_exe(load))
        return;
    int answer = message_box(kMouseWarningText, "Brindle CL for Windows Warning",
                             MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2);
    if (answer == IDYES)
        WritePrivateProfileStringA("Brindle CL", "SuppressMouseWarning", "Yes",
                                   config_file_name());
}

} // namespace host
