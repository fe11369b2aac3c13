#pragma once
// Made at the start of a page action that may edit the document's settings (glow, pattern,
// canvas size, grid and canvas colours, canvas image and the like): when the action has changed
// what the document file stores of them, the document counts as unsaved, as after a stroke. The
// view (zoom and pan) is stored too, but looking around is no edit. No undo step is added.

#include "core/DocData.h"
#include "core/ZonelApp.h"

#include <array>
#include <cstddef>
#include <cstring>

class DocumentEdit {
public:
    DocumentEdit() : mBefore(settings()) {}
    ~DocumentEdit() {
        if (settings() != mBefore) ZonelApp::instance().setNeedsSave();
    }
    DocumentEdit(const DocumentEdit&) = delete;
    DocumentEdit& operator=(const DocumentEdit&) = delete;

    using Bytes = std::array<unsigned char, DocData::kSize>;

    // The document's settings record as the file stores it, without the view. The pattern and
    // image buffers count by their address: a new picture is a new buffer.
    static Bytes settings() {
        Bytes out{};
        ZonelApp::instance().docData().toBytes(out.data());
        constexpr std::size_t view = offsetof(DocData, zoom);
        constexpr std::size_t viewEnd = offsetof(DocData, panY) + sizeof(float);
        std::memset(out.data() + view, 0, viewEnd - view);
        return out;
    }

private:
    Bytes mBefore;
};
