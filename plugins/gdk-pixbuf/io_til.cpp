// The GdkPixbuf loader of .til pictures: GTK programs (Eye of GNOME, Ristretto, gThumb), the GTK
// file chooser's previews and gdk-pixbuf-thumbnailer read .til files through it.
//
// Two ways in. `load` is handed an open file (gdk_pixbuf_new_from_file): its name is found through
// the descriptor, so the palette file of a type-3 sub-0 sprite is looked for beside it. The
// incremental loader (begin_load, load_increment, stop_load: how Eye of GNOME and the thumbnailer
// feed a loader) gets bytes only; it keeps them until the stream ends, since a row record may lie
// anywhere in the file, and knows no folder. It tells the picture's size as soon as the header is
// there, and refuses a picture over the pixel cap at that moment, before more bytes are taken.
//
// Paletted and 16-bit pictures (type 1) become RGB pixbufs; sprites (type 3) become RGBA, with the
// cells that no row covers fully transparent and every other cell opaque.
// The module interface every loader implements lies behind this switch.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "plugins/common/plugin_picture.h"
#include "plugins/common/til_signature.h"

namespace {

void SetError(GError** error, GdkPixbufError code, const std::string& text) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, text.c_str());
}

// The pixbuf of a decoded picture, or nullptr with the error set.
GdkPixbuf* MakePixbuf(const PluginPicture& picture, GError** error) {
    const bool alpha = picture.HasUncoveredCells();
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, static_cast<int>(picture.Width()),
                       static_cast<int>(picture.Height()));
    if (pixbuf == nullptr) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                 "not enough memory for a picture of " + std::to_string(picture.Width()) + " x " +
                     std::to_string(picture.Height()) + " pixels");
        return nullptr;
    }
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    for (std::uint32_t y = 0; y < picture.Height(); ++y) {
        picture.ColourRow(y, pixels + y * stride, alpha);
    }
    return pixbuf;
}

// The name of the file behind an open stream, when the system tells it.
std::optional<std::string> NameOf(FILE* file) {
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(file));
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0 || target[0] != '/') return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

GdkPixbuf* LoadFile(FILE* file, GError** error) {
    PluginPicture picture;
    Status decoded;
    if (std::optional<std::string> name = NameOf(file)) {
        decoded = picture.DecodeFile(*name);
    } else {
        // A stream of its own, so the caller's stays open when the picture closes it.
        const int copy = dup(fileno(file));
        FILE* own = copy >= 0 ? fdopen(copy, "rb") : nullptr;
        if (own == nullptr && copy >= 0) close(copy);
        if (own == nullptr) {
            SetError(error, GDK_PIXBUF_ERROR_FAILED, "cannot read the .til file");
            return nullptr;
        }
        decoded = picture.Decode(own);
    }
    if (!decoded) {
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, decoded.reason());
        return nullptr;
    }
    return MakePixbuf(picture, error);
}

struct Increments {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer userData = nullptr;
    std::vector<std::uint8_t> bytes;
    bool sizeTold = false;
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError**) {
    auto* context = new Increments;
    context->sizeFunc = sizeFunc;
    context->preparedFunc = preparedFunc;
    context->updatedFunc = updatedFunc;
    context->userData = userData;
    return context;
}

gboolean LoadIncrement(gpointer data, const guchar* buffer, guint size, GError** error) {
    auto* context = static_cast<Increments*>(data);
    if (context->bytes.size() + size > kPluginMaxStreamBytes) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, StreamTooLong());
        return FALSE;
    }
    context->bytes.insert(context->bytes.end(), buffer, buffer + size);
    if (context->sizeTold || context->bytes.size() < kTilHeaderBytes) return TRUE;

    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(context->bytes);
    if (!facts) {
        SetError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE,
                 "not a .til picture: its type is not 1 or 3");
        return FALSE;
    }
    if (Status refusal = RefusalFor(*facts); !refusal) {
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, refusal.reason());
        return FALSE;
    }
    context->sizeTold = true;
    if (context->sizeFunc != nullptr) {
        gint width = facts->width;
        gint height = facts->height;
        // The caller may answer with the size it wants; the loader scales what this one makes.
        context->sizeFunc(&width, &height, context->userData);
    }
    return TRUE;
}

gboolean StopLoad(gpointer data, GError** error) {
    auto* context = static_cast<Increments*>(data);
    gboolean ok = FALSE;
    PluginPicture picture;
    if (Status decoded = picture.DecodeBytes(context->bytes); !decoded) {
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, decoded.reason());
    } else if (GdkPixbuf* pixbuf = MakePixbuf(picture, error)) {
        if (context->preparedFunc != nullptr) {
            context->preparedFunc(pixbuf, nullptr, context->userData);
        }
        if (context->updatedFunc != nullptr) {
            context->updatedFunc(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf),
                                 gdk_pixbuf_get_height(pixbuf), context->userData);
        }
        g_object_unref(pixbuf);
        ok = TRUE;
    }
    delete context;
    return ok;
}

}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->load = LoadFile;
    module->begin_load = BeginLoad;
    module->load_increment = LoadIncrement;
    module->stop_load = StopLoad;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    // Where the desktop types files by their content, the loader is chosen by its MIME type; the
    // patterns serve builds that sniff by signature. They ask only for the two decoded types, at
    // a low relevance, so that any format with a magic number wins over them.
    static GdkPixbufModulePattern signature[] = {
        // The prefix ends at its first zero byte, so a zero byte is written as "z" in the mask.
        {const_cast<gchar*>("\x01 "), const_cast<gchar*>(" z"), 20},
        {const_cast<gchar*>("\x03 "), const_cast<gchar*>(" z"), 20},
        {nullptr, nullptr, 0},
    };
    static const gchar* mimeTypes[] = {"image/x-quorvex-til", nullptr};
    static const gchar* extensions[] = {"til", nullptr};
    info->name = const_cast<gchar*>("til");
    info->signature = signature;
    info->description = const_cast<gchar*>("Quorvex til picture");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("other");
}

}  // extern "C"
