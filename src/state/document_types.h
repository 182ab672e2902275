// The document types (settings.document_type), in the order of the type list.
#pragma once
#include <cstdint>

enum : uint8_t {
    DOC_HPGL_LANDSCAPE = 0,
    DOC_HPGL_PORTRAIT = 1,
    DOC_PCX_TRACE = 2,
    DOC_PCX_HEAD_TRACE = 3,
    DOC_PCX_FULL = 4,
    DOC_CSV_DATA = 5,
    DOC_PNG_SCREEN = 6,
};
constexpr int DOCUMENT_TYPE_COUNT = 7;
