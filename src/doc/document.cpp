// The documentation command: a two-item menu (save the next document, change the type) and the
// numbering of the documents. The number is not stored: every name is found again by looking
// which files exist, so a gap is filled first and each extension is numbered on its own.
#include "doc/document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "doc/extra_documents.h"
#include "doc/pcx.h"
#include "doc/plot.h"
#include "platform/files.h"
#include "screen/level_checks.h"
#include "state/settings.h"
#include "ui/message_box.h"
#include "ui/option_list.h"
#include "ui/screen_note.h"

namespace {

// The module's state: the menu's item chosen last.
int16_t doc_menu_choice = 0;

} // namespace

int16_t DocumentMenuChoice() {
    return doc_menu_choice;
}

void ResetDocumentMenu() {
    doc_menu_choice = 0;
}

namespace {

// The name a document was given when the one it was written for had been taken meanwhile
// (empty when it got its own).
char published_as[DOC_NAME_SIZE + 20];

constexpr int16_t MENU_X = 320, MENU_Y = 253;
constexpr int16_t CHOICE_SAVE = 0;
constexpr int PATH_SIZE = 4 + DOC_NAME_SIZE; // "DOC/" and the name

// The writers of the types; the pictures take the screen, which already shows the spectrum.
int16_t PlotLandscape(const Spectrum& spectrum, const char* path) {
    return WritePlot(spectrum, path, PLOT_LANDSCAPE);
}
int16_t PlotPortrait(const Spectrum& spectrum, const char* path) {
    return WritePlot(spectrum, path, PLOT_PORTRAIT);
}
int16_t ImageTrace(const Spectrum&, const char* path) {
    return WriteImage(path, IMAGE_TRACE);
}
int16_t ImageHeadTrace(const Spectrum&, const char* path) {
    return WriteImage(path, IMAGE_HEAD_TRACE);
}
int16_t ImageFull(const Spectrum&, const char* path) {
    return WriteImage(path, IMAGE_FULL);
}
int16_t ScreenPng(const Spectrum&, const char* path) {
    return WriteScreenPng(path);
}

// Per type: the extension of its files and its writer. Its name (document_type_names) is the
// type list's item and the menu's TYPE item, which shows at most 20 characters with "TYPE:".
struct DocumentKind {
    const char* extension;
    int16_t (*write)(const Spectrum& spectrum, const char* path);
};
constexpr DocumentKind kinds[DOCUMENT_TYPE_COUNT] = {
    {"PLT", PlotLandscape},  {"PLT", PlotPortrait}, {"PCX", ImageTrace},
    {"PCX", ImageHeadTrace}, {"PCX", ImageFull},    {"CSV", WriteSpectrumData},
    {"PNG", ScreenPng},
};

// The current type; one past the list reads as HPGL portrait, the default.
uint8_t CurrentType() {
    const uint8_t t = settings.document_type;
    return t < DOCUMENT_TYPE_COUNT ? t : uint8_t{DOC_HPGL_PORTRAIT};
}

const DocumentKind& CurrentKind() {
    return kinds[CurrentType()];
}

void DocumentPath(char* path, const char* name) {
    std::snprintf(path, PATH_SIZE, "%s/%s", DOC_DIR, name);
}

void ShowError(const char* line1, const char* line2 = PRESS_ESC_TEXT) {
    ShowMessage(BOX_CENTRE_X, BOX_CENTRE_Y, ICON_ERROR, line1, line2);
}

// Why a writer failed, for the console: its status (the same codes for plots, images and
// data) and what the system said.
const char* FailureReason(int16_t status) {
    static_assert(int{PLOT_NO_MEMORY} == int{IMAGE_NO_MEMORY});
    if (status == PLOT_NO_MEMORY) return "not enough memory";
    if (status == PLOT_NO_TEMPLATE) return "header.hgl is missing in the working directory";
    const int err = HostDocError();
    if (err == ENOTDIR) return "DOC is not a directory";
    return err != 0 ? std::strerror(err) : "the file could not be written";
}

// SAVE: writes the document (DOC is created when it is missing) and shows an error box when
// that failed, or when every number is taken. The console says what was written, or why not.
void Save(const Spectrum& spectrum, const char* name, bool number_free) {
    char line[96];
    if (!number_free) {
        const char* ext = CurrentKind().extension;
        std::snprintf(line, sizeof line, "ERROR: DOC/FFT_0000.%s to FFT_%04d.%s all exist.", ext,
                      DOC_NUMBERS - 1, ext);
        std::printf("Could not save: %s/FFT_0000.%s to FFT_%04d.%s all exist\n", DOC_DIR, ext,
                    DOC_NUMBERS - 1, ext);
        ShowError(line);
        return;
    }
    const int16_t status = WriteDocument(spectrum, name);
    if (status == 0) {
        if (published_as[0])
            std::printf("Saved %s/%s (%s was taken meanwhile)\n", DOC_DIR, published_as, name);
        else
            std::printf("Saved %s/%s\n", DOC_DIR, name);
        // The name on the screen too, for a few seconds, in the band beside the buttons.
        std::snprintf(line, sizeof line, "Saved %s/%s", DOC_DIR,
                      published_as[0] ? published_as : name);
        ShowScreenNote(line);
        return;
    }
    const char* reason = FailureReason(status);
    std::printf("Could not write %s/%s: %s\n", DOC_DIR, name, reason);
    std::snprintf(line, sizeof line, "ERROR writing image file: %s/%s", DOC_DIR, name);
    // The reason in the box as well, where a user started from the desktop sees it.
    char why[80];
    std::snprintf(why, sizeof why, "%.50s. Press Esc to continue.", reason);
    if (why[0] >= 'a' && why[0] <= 'z') why[0] = static_cast<char>(why[0] - 'a' + 'A');
    ShowError(line, why);
}

} // namespace

const char* DocumentExtension(uint8_t type) {
    return kinds[type < DOCUMENT_TYPE_COUNT ? type : uint8_t{DOC_HPGL_PORTRAIT}].extension;
}

bool PublishDocument(HostDocFile* file, const char* path, bool keep) {
    published_as[0] = 0;
    if (!keep) {
        HostDocDiscard(file);
        return false;
    }
    int status = HostDocPublish(file, path);
    if (status != HOST_DOC_EXISTS) return status == HOST_DOC_OK;
    // "FFT_nnnn.EXT" at the end of the path: the number is the four digits after "FFT_".
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    int number = -1;
    char ext[4] = {};
    if (std::strlen(name) == DOC_NAME_SIZE - 1 &&
        std::sscanf(name, "FFT_%4d.%3s", &number, ext) != 2)
        number = -1;
    const std::string dir(path, static_cast<size_t>(name - path));
    for (int n = number + 1; number >= 0 && n < DOC_NUMBERS; n++) {
        char other[32];
        std::snprintf(other, sizeof other, "FFT_%04d.%s", n, ext);
        const std::string next = dir + other;
        status = HostDocPublish(file, next.c_str());
        if (status == HOST_DOC_EXISTS) continue;
        if (status == HOST_DOC_OK) std::snprintf(published_as, sizeof published_as, "%s", other);
        return status == HOST_DOC_OK;
    }
    HostDocDiscard(file);
    return false;
}

namespace {

// The numbers taken in DOC for one extension: a name "FFT_nnnn.EXT" exactly (as the file name
// is formed, letter case included) takes its number.
struct TakenNumbers {
    const char* ext;
    bool taken[DOC_NUMBERS];
};

// The number of a name "FFT_nnnn.EXT" exactly, EXT being ext (or, when ext is null, the
// extension of any document type); -1 for any other name.
int DocumentNumber(const char* name, const char* ext) {
    if (std::strncmp(name, "FFT_", 4) != 0) return -1;
    int n = 0;
    for (int i = 4; i < 8; i++) { // a shorter name ends on a character that is no digit
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    if (name[8] != '.') return -1;
    if (ext) return std::strcmp(name + 9, ext) == 0 ? n : -1;
    for (int t = 0; t < DOCUMENT_TYPE_COUNT; t++)
        if (std::strcmp(name + 9, DocumentExtension(static_cast<uint8_t>(t))) == 0) return n;
    return -1;
}

void MarkTaken(const char* name, void* context) {
    TakenNumbers& t = *static_cast<TakenNumbers*>(context);
    const int n = DocumentNumber(name, t.ext);
    if (n >= 0) t.taken[n] = true;
}

bool IsDocumentName(const char* name) {
    return DocumentNumber(name, nullptr) >= 0;
}

// True when the name of number n is taken; the directory read once, or (when it cannot be
// read, as a DOC that may be searched but not listed) one look per name.
bool Taken(const TakenNumbers& t, bool listed, int n, char* name) {
    std::snprintf(name, DOC_NAME_SIZE, "FFT_%04d.%s", n, t.ext);
    if (listed) return t.taken[n];
    char path[PATH_SIZE];
    DocumentPath(path, name);
    return HostNameTaken(path);
}

} // namespace

int NextDocumentName(char* name) {
    TakenNumbers t{};
    t.ext = CurrentKind().extension;
    const bool listed = HostListNames(DOC_DIR, MarkTaken, &t) == 0;
    for (int n = 0; n < DOC_NUMBERS; n++)
        if (!Taken(t, listed, n, name)) return DOC_NAME_OK;
    std::snprintf(name, DOC_NAME_SIZE, "FFT_????.%s", t.ext);
    return DOC_NAME_NONE_FREE;
}

int RemoveStaleDocumentTemporaries() {
    return HostRemoveStaleTemporariesIn(DOC_DIR, IsDocumentName);
}

int16_t WriteDocument(const Spectrum& spectrum, const char* name) {
    EraseScreenNote();          // an image of the screen never holds it
    HostMakeDirectory(DOC_DIR); // a failure shows as the writer's: the file cannot be created
    char path[PATH_SIZE];
    DocumentPath(path, name);
    return CurrentKind().write(spectrum, path);
}

void DocumentCommand(const Spectrum& spectrum) {
    char save_text[82];
    char type_text[26];
    char name[DOC_NAME_SIZE];
    OptionListDef menu = {MENU_X, MENU_Y, 2, "DOCUMENTATION MENU", {save_text, type_text}};
    OptionListDef types = {MENU_X, MENU_Y, DOCUMENT_TYPE_COUNT, "DOCUMENT TYPE", {}};
    for (int i = 0; i < DOCUMENT_TYPE_COUNT; i++)
        types.items[i] = document_type_names[i];

    std::snprintf(type_text, sizeof type_text, "TYPE:%s", document_type_names[CurrentType()]);
    for (;;) {
        const bool number_free = NextDocumentName(name) == 0;
        std::snprintf(save_text, sizeof save_text, "SAVE:%s", name);
        const int16_t choice = OptionList(&menu, doc_menu_choice);
        if (choice < 0) return;
        doc_menu_choice = choice;
        if (choice == CHOICE_SAVE) {
            Save(spectrum, name, number_free);
            return;
        }
        const int16_t type = OptionList(&types, settings.document_type);
        if (type >= 0) {
            settings.document_type = static_cast<uint8_t>(type);
            std::snprintf(type_text, sizeof type_text, "TYPE:%s",
                          document_type_names[CurrentType()]);
        }
        doc_menu_choice = CHOICE_SAVE;
    }
}
