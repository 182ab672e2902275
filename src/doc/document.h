// The documentation command: the documentation menu, the document types and the numbering of
// the documents in DOC.
//
// Results: NextDocumentName returns a DOC_NAME_ code, 0 for success; WriteDocument passes on
// its writer's int16_t code (plot.h, pcx.h, extra_documents.h), 0 for success.
#pragma once
#include <cstdint>

#include "dsp/spectrum.h"
#include "state/settings.h" // the document types and their names

struct HostDocFile;

// The documentation menu's item chosen last (0 SAVE, 1 TYPE); selected when the menu opens.
int16_t DocumentMenuChoice();
// Back to SAVE, as at program start.
void ResetDocumentMenu();

// Documents go into this directory of the current directory, as FFT_0000.EXT onwards.
constexpr const char* DOC_DIR = "DOC";
constexpr int DOC_NAME_SIZE = 13; // "FFT_nnnn.EXT" and its terminator
constexpr int DOC_NUMBERS = 10000;

// The extension of a type's files: "PLT", "PCX", "CSV" or "PNG".
const char* DocumentExtension(uint8_t type);

enum : int {
    DOC_NAME_OK = 0,
    DOC_NAME_NONE_FREE = 1, // FFT_0000 to FFT_9999 of the extension all exist
};

// Writes the first free file name (without the directory) for the current document_type into
// name (at least DOC_NAME_SIZE bytes). Returns DOC_NAME_OK, or DOC_NAME_NONE_FREE; name is then
// "FFT_????.EXT".
int NextDocumentName(char* name);

// Ends a writer's file: when keep is set it is given the name path, or, when a document of the
// numbered name path ("DOC/FFT_0004.PLT") has come meanwhile (another analyser in the same
// directory), the next free number, which the console reports; otherwise it is discarded. True
// when the document is there under its name.
bool PublishDocument(HostDocFile* file, const char* path, bool keep);

// Removes what saves killed before their document was named left in DOC where the file system
// has no unnamed files: FFT_nnnn.EXT plus a dot and six letters or digits, for the extensions of
// the document types only. Only while no other analyser works in the directory. The number
// removed.
int RemoveStaleDocumentTemporaries();

// Writes the document of the current type of the spectrum (or of the screen that shows it) as
// DOC/name. Returns 0, or the writer's non-zero code.
int16_t WriteDocument(const Spectrum& spectrum, const char* name);

// F8: the documentation menu for the spectrum shown. Modal; returns on Esc or after one document
// was saved (or its failure shown).
void DocumentCommand(const Spectrum& spectrum);
