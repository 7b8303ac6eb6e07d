// The GIMP 2.10 half of the file plug-in: its two procedures (open and export .til files), and
// the calls that move an EditorImage into a new image and out of a drawable. Everything about the
// file itself is in til_file_glue.h, which knows nothing of GIMP.
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "plugins/gimp/til_file_glue.h"

namespace {

constexpr const char* kLoadProc = "file-til-load";
constexpr const char* kSaveProc = "file-til-save";
constexpr const char* kBinary = "file-til";
constexpr const char* kMimeType = "image/x-quorvex-til";
constexpr const char* kExtension = "til";
// The .til file an image was opened from (PackOriginal): the export's template. It is kept in XCF
// files and goes with duplicates, so an image saved, reopened or duplicated still exports as its
// original, wherever that file has gone.
constexpr const char* kOriginalParasite = "quorvex-til-original";

// The reason of a failed call, kept until GIMP has read the return values.
std::string g_error;
GimpParam g_values[2];

void Query() {
    static const GimpParamDef kLoadArgs[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_STRING, const_cast<gchar*>("filename"),
         const_cast<gchar*>("The name of the file to load")},
        {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"),
         const_cast<gchar*>("The name entered")},
    };
    static const GimpParamDef kLoadReturns[] = {
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Output image")},
    };
    static const GimpParamDef kSaveArgs[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"),
         const_cast<gchar*>("Drawable to export")},
        {GIMP_PDB_STRING, const_cast<gchar*>("filename"),
         const_cast<gchar*>("The name of the file to export the image in")},
        {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"),
         const_cast<gchar*>("The name entered")},
    };

    gimp_install_procedure(
        kLoadProc, "Opens Quorvex .til pictures",
        "Opens a .til picture of the game Quorvex: paletted pictures and sprites as indexed "
        "images with the file's palette (a sprite's uncovered cells transparent), 16-bit "
        "pictures as RGB images. A sprite's numbered palette file is looked for beside it; when "
        "it is missing, an interactive open asks for another palette file.",
        "The Quorvex til viewer developers", "The Quorvex til viewer developers", "2026",
        "Quorvex til picture", nullptr, GIMP_PLUGIN, G_N_ELEMENTS(kLoadArgs),
        G_N_ELEMENTS(kLoadReturns), kLoadArgs, kLoadReturns);
    gimp_register_file_handler_mime(kLoadProc, kMimeType);
    gimp_register_load_handler(kLoadProc, kExtension, "");

    gimp_install_procedure(
        kSaveProc, "Exports Quorvex .til pictures",
        "Exports an image as a .til picture of the game Quorvex. An image opened from a .til "
        "file keeps that file's kind and palette, and every row it leaves unchanged byte for "
        "byte, even when that file has moved or changed since (the image carries it, in XCF "
        "files too); a sprite's numbered palette file goes beside it. Otherwise indexed images "
        "become paletted pictures, indexed images with alpha sprites, RGB images 16-bit "
        "pictures.",
        "The Quorvex til viewer developers", "The Quorvex til viewer developers", "2026",
        "Quorvex til picture", "INDEXED*, RGB*", GIMP_PLUGIN, G_N_ELEMENTS(kSaveArgs), 0, kSaveArgs,
        nullptr);
    gimp_register_file_handler_mime(kSaveProc, kMimeType);
    gimp_register_save_handler(kSaveProc, kExtension, "");
}

// Attaches `original` to `image`, kept in the image's files.
void Carry(gint32 image, const TilOriginal& original) {
    const std::vector<std::uint8_t> packed = PackOriginal(original);
    GimpParasite* parasite = gimp_parasite_new(kOriginalParasite, GIMP_PARASITE_PERSISTENT,
                                               static_cast<guint32>(packed.size()), packed.data());
    gimp_image_attach_parasite(image, parasite);
    gimp_parasite_free(parasite);
}

// A new image named after `filename`, its one layer filled a strip of rows at a time as the file
// is read.
class NewImage final : public EditorPixelsOut {
  public:
    explicit NewImage(const gchar* filename) : filename_(filename) {}
    NewImage(const NewImage&) = delete;
    NewImage& operator=(const NewImage&) = delete;
    // An image that was begun but not kept (the open failed after all) is deleted.
    ~NewImage() override {
        if (buffer_ != nullptr) g_object_unref(buffer_);
        if (image_ != -1 && !kept_) gimp_image_delete(image_);
    }

    Status Begin(const EditorImage& picture) override {
        const bool indexed = IsIndexed(picture.mode);
        width_ = static_cast<gint>(picture.width);
        image_ = gimp_image_new(width_, static_cast<gint>(picture.height),
                                indexed ? GIMP_INDEXED : GIMP_RGB);
        if (image_ == -1) {
            return Status::Failure("GIMP could not make an image of " +
                                   std::to_string(picture.width) + " x " +
                                   std::to_string(picture.height) + " pixels");
        }
        gimp_image_set_filename(image_, filename_);
        if (indexed) {
            guchar colormap[3 * 256];
            for (std::size_t i = 0; i < picture.colormap.size(); ++i) {
                colormap[3 * i] = picture.colormap[i].r;
                colormap[3 * i + 1] = picture.colormap[i].g;
                colormap[3 * i + 2] = picture.colormap[i].b;
            }
            gimp_image_set_colormap(image_, colormap, static_cast<gint>(picture.colormap.size()));
        }
        GimpImageType type = GIMP_RGB_IMAGE;
        if (picture.mode == EditorMode::Indexed) type = GIMP_INDEXED_IMAGE;
        if (picture.mode == EditorMode::IndexedAlpha) type = GIMP_INDEXEDA_IMAGE;
        const gint32 layer =
            gimp_layer_new(image_, "Background", width_, static_cast<gint>(picture.height), type,
                           100, GIMP_LAYER_MODE_NORMAL);
        gimp_image_insert_layer(image_, layer, -1, 0);
        buffer_ = gimp_drawable_get_buffer(layer);
        format_ = gimp_drawable_get_format(layer);
        return Status::Ok();
    }

    void Rows(std::uint32_t y, std::uint32_t count, const std::uint8_t* pixels) override {
        const GeglRectangle strip = {0, static_cast<gint>(y), width_, static_cast<gint>(count)};
        gegl_buffer_set(buffer_, &strip, 0, format_, pixels, GEGL_AUTO_ROWSTRIDE);
    }

    // The image made, carrying `original`, its pixels written back to GIMP.
    gint32 Keep(const TilOriginal& original) {
        if (buffer_ != nullptr) {
            g_object_unref(buffer_);
            buffer_ = nullptr;
        }
        Carry(image_, original);
        kept_ = true;
        return image_;
    }

  private:
    const gchar* filename_;
    gint32 image_ = -1;
    gint width_ = 0;
    GeglBuffer* buffer_ = nullptr;
    const Babl* format_ = nullptr;
    bool kept_ = false;
};

// The .til file `image` was opened from, as it carries it, if it was.
std::optional<TilOriginal> OriginalOf(gint32 image) {
    GimpParasite* parasite = gimp_image_get_parasite(image, kOriginalParasite);
    if (parasite == nullptr) return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(gimp_parasite_data(parasite));
    std::optional<TilOriginal> original =
        UnpackOriginal({data, static_cast<std::size_t>(gimp_parasite_data_size(parasite))});
    gimp_parasite_free(parasite);
    return original;
}

// Shows what the plug-in did besides its work to the user (a dialog, or the console of a batch
// run).
void Tell(const std::vector<std::string>& notes) {
    for (const std::string& note : notes) gimp_message(note.c_str());
}

// Asks for a palette file to show a sprite whose own palette file is missing (`why`): its path,
// or nothing when the user cancels.
std::optional<std::string> ChoosePaletteFile(const gchar* filename, const std::string& why) {
    gimp_ui_init(kBinary, FALSE);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        "Choose a palette file for the sprite", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkWidget* label =
        gtk_label_new((why + "\nChoose another palette file to show it with.").c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(dialog), label);
    gchar* folder = g_path_get_dirname(filename);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
    g_free(folder);
    GtkFileFilter* palettes = gtk_file_filter_new();
    gtk_file_filter_set_name(palettes, "Palette files (*.spl)");
    gtk_file_filter_add_pattern(palettes, "*.spl");
    gtk_file_filter_add_pattern(palettes, "*.SPL");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), palettes);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), all);
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (path != nullptr) chosen = path;
        g_free(path);
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

// The pixels of `drawable` (and its image's colour map) as the glue takes them, or why a drawable
// is empty or too large to export.
Result<EditorImage> ReadDrawable(gint32 image, gint32 drawable) {
    const gint width = gimp_drawable_width(drawable);
    const gint height = gimp_drawable_height(drawable);
    if (width <= 0 || height <= 0)
        return Status::Failure("the image is empty", StatusCode::Refused);
    if (Status refusal =
            ExportRefusal(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        !refusal) {
        return refusal;
    }
    EditorImage picture;
    const bool alpha = gimp_drawable_has_alpha(drawable);
    const Babl* format = nullptr;
    if (gimp_drawable_is_indexed(drawable)) {
        picture.mode = alpha ? EditorMode::IndexedAlpha : EditorMode::Indexed;
        gint colours = 0;
        guchar* colormap = gimp_image_get_colormap(image, &colours);
        for (gint i = 0; i < colours; ++i) {
            picture.colormap.push_back({colormap[3 * i], colormap[3 * i + 1], colormap[3 * i + 2]});
        }
        g_free(colormap);
        format = gimp_drawable_get_format(drawable);
    } else {
        // Grey drawables are read as RGB.
        picture.mode = alpha ? EditorMode::RgbAlpha : EditorMode::Rgb;
        format = babl_format(alpha ? "R'G'B'A u8" : "R'G'B' u8");
    }
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    picture.pixels.resize(BytesPerPixel(picture.mode) * picture.width * picture.height);
    GeglBuffer* buffer = gimp_drawable_get_buffer(drawable);
    const GeglRectangle all = {0, 0, width, height};
    gegl_buffer_get(buffer, &all, 1.0, format, picture.pixels.data(), GEGL_AUTO_ROWSTRIDE,
                    GEGL_ABYSS_NONE);
    g_object_unref(buffer);
    return picture;
}

GimpPDBStatusType Load(GimpRunMode mode, const gchar* filename, gint32* image) {
    std::optional<NewImage> made(std::in_place, filename);
    Result<EditorRead> read = ReadTilForEditor(filename, std::nullopt, &*made);
    // A sprite whose palette file is missing: the user may choose another one to show it with.
    while (!read && OffersPaletteChoice(read.status(), mode == GIMP_RUN_INTERACTIVE)) {
        const std::optional<std::string> chosen = ChoosePaletteFile(filename, read.reason());
        if (!chosen) return GIMP_PDB_CANCEL;
        made.emplace(filename);
        read = ReadTilForEditor(filename, chosen, &*made);
    }
    if (!read) {
        g_error = read.reason();
        return GIMP_PDB_EXECUTION_ERROR;
    }
    *image = made->Keep(read->original);
    Tell(read->notes);
    return GIMP_PDB_SUCCESS;
}

GimpPDBStatusType Save(GimpRunMode mode, gint32 image, gint32 drawable, const gchar* filename) {
    const gint32 opened = image;
    const std::optional<TilOriginal> original = OriginalOf(image);
    GimpExportReturn exported = GIMP_EXPORT_IGNORE;
    if (mode == GIMP_RUN_INTERACTIVE || mode == GIMP_RUN_WITH_LAST_VALS) {
        // Layers are merged (after asking) into a copy that is exported, as for any format
        // of one layer.
        gimp_ui_init(kBinary, FALSE);
        exported =
            gimp_export_image(&image, &drawable, "TIL",
                              static_cast<GimpExportCapabilities>(GIMP_EXPORT_CAN_HANDLE_RGB |
                                                                  GIMP_EXPORT_CAN_HANDLE_INDEXED |
                                                                  GIMP_EXPORT_CAN_HANDLE_ALPHA));
        if (exported == GIMP_EXPORT_CANCEL) return GIMP_PDB_CANCEL;
    }
    const Result<EditorImage> picture = ReadDrawable(image, drawable);
    if (exported == GIMP_EXPORT_EXPORT) gimp_image_delete(image);
    if (!picture) {
        g_error = picture.reason();
        return GIMP_PDB_EXECUTION_ERROR;
    }
    const Result<EditorExport> written = WriteTilFromEditor(*picture, filename, original);
    if (!written) {
        g_error = written.reason();
        return GIMP_PDB_EXECUTION_ERROR;
    }
    // Exported over its own original: the image now carries the file written.
    if (written->original) Carry(opened, *written->original);
    Tell(written->notes);
    return GIMP_PDB_SUCCESS;
}

void Run(const gchar* name, gint nparams, const GimpParam* param, gint* nreturn_vals,
         GimpParam** return_vals) {
    gegl_init(nullptr, nullptr);
    *return_vals = g_values;
    *nreturn_vals = 1;
    g_values[0].type = GIMP_PDB_STATUS;
    GimpPDBStatusType status = GIMP_PDB_CALLING_ERROR;
    const GimpRunMode mode =
        nparams > 0 ? static_cast<GimpRunMode>(param[0].data.d_int32) : GIMP_RUN_NONINTERACTIVE;
    if (std::strcmp(name, kLoadProc) == 0 && nparams >= 2) {
        gint32 image = -1;
        status = Load(mode, param[1].data.d_string, &image);
        if (status == GIMP_PDB_SUCCESS) {
            *nreturn_vals = 2;
            g_values[1].type = GIMP_PDB_IMAGE;
            g_values[1].data.d_image = image;
        }
    } else if (std::strcmp(name, kSaveProc) == 0 && nparams >= 4) {
        status =
            Save(mode, param[1].data.d_image, param[2].data.d_drawable, param[3].data.d_string);
    }
    if (status == GIMP_PDB_EXECUTION_ERROR) {
        *nreturn_vals = 2;
        g_values[1].type = GIMP_PDB_STRING;
        g_values[1].data.d_string = g_error.data();
    }
    g_values[0].data.d_status = status;
}

}  // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

MAIN()
