// Runs files through the GdkPixbuf loader of .til pictures, both ways a host calls it: `load` with
// an open file, and the incremental loader fed a few bytes at a time, as Eye of GNOME feeds it.
// The loader is opened and called directly, as GdkPixbuf calls it, so that the sanitizer build
// can run it under AddressSanitizer (GdkPixbuf's own module cache tool cannot open an
// instrumented loader).
//
//   gdk_pixbuf_hostile LOADER.so FILE...
//
// Prints one line per file and way: "ok W x H" or "error: <text>". Exits 0 when every file was
// handled without a fault, whatever the pictures' fate; 1 when the loader could not be used.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

constexpr std::size_t kChunk = 7;

struct Prepared {
    GdkPixbuf* pixbuf = nullptr;
};

void OnSize(gint*, gint*, gpointer) {}

void OnPrepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
    auto* prepared = static_cast<Prepared*>(data);
    if (prepared->pixbuf == nullptr) prepared->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
}

void OnUpdated(GdkPixbuf*, int, int, int, int, gpointer) {}

void Report(const char* path, const char* way, GdkPixbuf* pixbuf, GError* error) {
    if (pixbuf != nullptr) {
        std::printf("%s\t%s\tok %d x %d\n", path, way, gdk_pixbuf_get_width(pixbuf),
                    gdk_pixbuf_get_height(pixbuf));
    } else {
        std::printf("%s\t%s\terror: %s\n", path, way, error != nullptr ? error->message : "?");
    }
}

void LoadWhole(GdkPixbufModule& module, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = module.load(file, &error);
    std::fclose(file);
    Report(path, "load", pixbuf, error);
    if (pixbuf != nullptr) g_object_unref(pixbuf);
    g_clear_error(&error);
}

void LoadInSteps(GdkPixbufModule& module, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return;
    Prepared prepared;
    GError* error = nullptr;
    gpointer context = module.begin_load(OnSize, OnPrepared, OnUpdated, &prepared, &error);
    bool fed = context != nullptr;
    std::vector<guchar> chunk(kChunk);
    std::size_t got = 0;
    while (fed && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        fed = module.load_increment(context, chunk.data(), static_cast<guint>(got), &error);
    }
    std::fclose(file);
    // stop_load ends every begun load, also one whose increments failed.
    if (context != nullptr) {
        GError* stopError = nullptr;
        const bool stopped = module.stop_load(context, fed ? &error : &stopError);
        g_clear_error(&stopError);
        if (!stopped && prepared.pixbuf != nullptr) {
            g_object_unref(prepared.pixbuf);
            prepared.pixbuf = nullptr;
        }
    }
    Report(path, "increments", prepared.pixbuf, error);
    if (prepared.pixbuf != nullptr) g_object_unref(prepared.pixbuf);
    g_clear_error(&error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gdk_pixbuf_hostile LOADER.so FILE...\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "gdk_pixbuf_hostile: %s\n", dlerror());
        return 1;
    }
    auto fillVtable = reinterpret_cast<void (*)(GdkPixbufModule*)>(dlsym(library, "fill_vtable"));
    if (fillVtable == nullptr) {
        std::fprintf(stderr, "gdk_pixbuf_hostile: no fill_vtable in %s\n", argv[1]);
        return 1;
    }
    GdkPixbufModule module{};
    fillVtable(&module);
    if (module.load == nullptr || module.begin_load == nullptr ||
        module.load_increment == nullptr || module.stop_load == nullptr) {
        std::fprintf(stderr, "gdk_pixbuf_hostile: the loader lacks a way in\n");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        LoadWhole(module, argv[i]);
        LoadInSteps(module, argv[i]);
        std::fflush(stdout);
    }
    dlclose(library);
    return 0;
}
