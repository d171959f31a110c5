// The lines a developer sees about the failures that the exports' results
// do not show (a page not written, a save refused, a settings file not
// found), when asked for (Platform::DiagnosticsWanted; the environment
// variable HSCORE_LOG). One line for each failure:
//
//   HScoreDll: CALL: WHAT: PATH: ERROR
//
// CALL is the export that ran ("library load" while the library is
// loaded), WHAT what failed, PATH the file or folder concerned and ERROR
// the system's text for its error; PATH and ERROR are left out where there
// is none. Nothing here changes what an export does or returns.
#pragma once

namespace hs {

// Names the export that runs, for the lines of its failures, for the
// lifetime of the object (the exports' guard makes one).
class DiagnosticCall {
public:
    explicit DiagnosticCall(const char* name);
    ~DiagnosticCall();
    DiagnosticCall(const DiagnosticCall&) = delete;
    DiagnosticCall& operator=(const DiagnosticCall&) = delete;

private:
    const char* previous_;
};

// The export that runs, or "library load" outside of any.
const char* CurrentCall();

// A system call failed: the line ends with the system's text for its
// error, so nothing may call the system between the failure and this. `path` may be null.
void ReportSystemFailure(const char* what, const char* path);
// The library itself refused (a damaged file, a missing setting): no
// system error is told. `path` may be null.
void ReportFailure(const char* what, const char* path);

}  // namespace hs
