// The font programs of the PDF writer (see pdf_font_program.h).
//
// HarfBuzz reads the face (its advances, extents, metrics and cmap) and
// makes the subset; fontconfig finds the OpenType file of a Type 1 face.
// The only bytes read here by hand are the few style fields that decide
// what Qt's FreeType engine synthesizes, read as FreeType reads them.
#include "runtime/printer/pdf_font_program.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <QByteArray>
#include <QRawFont>

#include <optional>
#include <utility>

namespace rt::pdf {
namespace {

// Turns the font Qt draws with into an embeddable outline font: the constructor settles on one
// HarfBuzz face, checks that it may be embedded, and reads its style, and the const methods then
// answer from that fixed state. Tables copied out of Qt come first; when they hold no outlines, a
// file found through fontconfig takes their place and glyphs are looked up by character instead of
// by number. Measurements and the subset come from the same face, so widths, boxes and outlines
// agree. HarfBuzz and fontconfig handles are held by owning pointers, which also release them when
// a FontError is thrown midway.
template <typename T, void (*Destroy)(T*)>
struct Releaser {
  void operator()(T* p) const {
    if (p) Destroy(p);
  }
};
using Blob = std::unique_ptr<hb_blob_t, Releaser<hb_blob_t, hb_blob_destroy>>;
using HbFace = std::unique_ptr<hb_face_t, Releaser<hb_face_t, hb_face_destroy>>;
using HbFont = std::unique_ptr<hb_font_t, Releaser<hb_font_t, hb_font_destroy>>;
using SubsetInput = std::unique_ptr<hb_subset_input_t, Releaser<hb_subset_input_t, hb_subset_input_destroy>>;
using FcPatternPtr = std::unique_ptr<FcPattern, Releaser<FcPattern, FcPatternDestroy>>;
using FcObjectSetPtr = std::unique_ptr<FcObjectSet, Releaser<FcObjectSet, FcObjectSetDestroy>>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, Releaser<FcFontSet, FcFontSetDestroy>>;

// Takes exactly four characters and the terminator, so a shorter name such as "CFF" without its
// trailing space does not compile.
constexpr hb_tag_t tag(const char (&t)[5]) { return HB_TAG(t[0], t[1], t[2], t[3]); }

// The tables a PDF reader draws a face with, and those that tell what the
// face is. Hinting is left out (the pages are drawn unhinted).
constexpr const char* kTables[] = {"head", "hhea", "hmtx", "maxp", "OS/2", "post", "name",
                                   "cmap", "glyf", "loca", "CFF ", "CFF2"};

// Big-endian fields of a table; 0 past its end.
unsigned fieldAt(hb_blob_t* table, unsigned at, unsigned bytes) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(table, &length);
  // A missing or cut-off table reads as 0, which callers take as "flag not set". A two-byte field
  // at 8 needs a table of at least 10 bytes.
  if (!data || at + bytes > length) return 0;
  unsigned v = 0;
  // The cast keeps bytes above 0x7F from being sign-extended into the higher bits: 0x02 then 0xBC
  // gives 0x02BC, or 700.
  for (unsigned i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
  return v;
}

bool hasTable(hb_face_t* face, const char (&t)[5]) {
  // HarfBuzz answers with an empty blob, not null, for a table the face lacks, so the length is
  // what tells.
  const Blob table(hb_face_reference_table(face, tag(t)));
  return hb_blob_get_length(table.get()) > 0;
}

// The face Qt resolved, from its own tables, as one OpenType file.
HbFace faceOfTables(const QRawFont& raw) {
  const HbFace builder(hb_face_builder_create());
  bool any = false;
  for (const char* name : kTables) {
    const QByteArray data = raw.fontTable(name);
    if (data.isEmpty()) continue;
    // Duplicated because the QByteArray dies at the end of this pass, while the builder keeps its
    // reference to the blob until the file is put together.
    const Blob blob(hb_blob_create(data.constData(), static_cast<unsigned>(data.size()), HB_MEMORY_MODE_DUPLICATE,
                                   nullptr, nullptr));
    hb_face_builder_add_table(builder.get(), HB_TAG(name[0], name[1], name[2], name[3]), blob.get());
    any = true;
  }
  // Null sends the constructor on to the fontconfig search.
  if (!any) return nullptr;
  // The builder only collects tables; serializing it and opening the result gives an ordinary face
  // that keeps its own reference to the bytes.
  const Blob file(hb_face_reference_blob(builder.get()));
  return HbFace(hb_face_create(file.get(), 0));
}

// The OpenType file (CFF or TrueType outlines) of a family and style, as
// fontconfig lists it.
HbFace openTypeTwinOf(const QString& family, const QString& style) {
  const FcPatternPtr pattern(FcPatternCreate());
  const QByteArray familyText = family.toUtf8(), styleText = style.toUtf8();
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(familyText.constData()));
  FcPatternAddString(pattern.get(), FC_STYLE, reinterpret_cast<const FcChar8*>(styleText.constData()));
  const FcObjectSetPtr objects(FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTFORMAT, nullptr));
  // The format and file strings read below belong to this set, so they are not freed and stay
  // valid only while it lives.
  const FcFontSetPtr found(FcFontList(nullptr, pattern.get(), objects.get()));
  for (int i = 0; found && i < found->nfont; ++i) {
    FcChar8* format = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(found->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        FcPatternGetString(found->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
      continue;
    const std::string kind = reinterpret_cast<const char*>(format);
    // Passes over the Type 1 files listed under the same name, which would otherwise be picked
    // again.
    if (kind != "CFF" && kind != "TrueType") continue;
    FcPatternGetInteger(found->fonts[i], FC_INDEX, 0, &index);
    const Blob blob(hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file)));
    if (!blob) continue;
    HbFace face(hb_face_create(blob.get(), static_cast<unsigned>(index)));
    // A file or index HarfBuzz cannot use yields an empty face rather than null; the glyph count
    // exposes it and the search goes on to the next file.
    if (hb_face_get_glyph_count(face.get()) > 0) return face;
  }
  return nullptr;
}

std::string describe(const QRawFont& raw) {
  return (raw.familyName() + QStringLiteral(" (") + raw.styleName() + QStringLiteral(")")).toStdString();
}

}  // namespace

struct FontProgram::Face {
  HbFace face;
  HbFont font;
  bool byCharacter = false;  // a Type 1 face drawn, its OpenType file embedded
  bool bold = false, italic = false, fixedPitch = false;
  int weightClass = 0;
  QString family, style;
};

FontProgram::FontProgram(const QRawFont& drawn) : face_(std::make_unique<Face>()) {
  Face& f = *face_;
  f.family = drawn.familyName();
  f.style = drawn.styleName();
  f.face = faceOfTables(drawn);
  // CFF2 counts here although it is refused below: such a face was drawn from its own tables, so
  // it gets the refusal and not a replacement file.
  const bool drawnFromTables = f.face && (hasTable(f.face.get(), "glyf") || hasTable(f.face.get(), "CFF ") ||
                                          hasTable(f.face.get(), "CFF2"));
  if (!drawnFromTables) {
    f.face = openTypeTwinOf(f.family, f.style);
    f.byCharacter = true;
    if (!f.face)
      throw FontError("la fuente " + describe(drawn) +
                      " no se puede incrustar en el PDF: no tiene contornos TrueType ni CFF");
  }
  hb_face_t* face = f.face.get();
  if (!hasTable(face, "glyf") && !hasTable(face, "CFF "))
    throw FontError("la fuente " + describe(drawn) +
                    " no se puede incrustar en el PDF: sus contornos no son TrueType ni CFF");
  const Blob os2(hb_face_reference_table(face, tag("OS/2")));
  const Blob head(hb_face_reference_table(face, tag("head")));
  const Blob post(hb_face_reference_table(face, tag("post")));
  // fsType: a restricted licence, or bitmaps only, forbids embedding outlines.
  const unsigned fsType = fieldAt(os2.get(), 8, 2);
  // The low four bits must equal 2 exactly, so 0x0002 is refused while 0x0004 and 0x0008 pass.
  // Without an OS/2 table the field reads 0 and the face is accepted.
  if ((fsType & 0x000F) == 0x0002 || (fsType & 0x0200))
    throw FontError("la fuente " + describe(drawn) + " no se puede incrustar en el PDF: su licencia no lo permite");
  // As FreeType reads the style: OS/2 fsSelection, else head macStyle.
  if (hb_blob_get_length(os2.get()) > 0) {
    const unsigned selection = fieldAt(os2.get(), 62, 2);
    // Bit 0 is italic and bit 9 oblique; either means the face already slants, so the writer adds
    // no shear of its own.
    f.italic = (selection & 0x0001) || (selection & 0x0200);
    f.bold = (selection & 0x0020) != 0;
    // Left at 0 for a replacement file, whose weight Qt never saw; the writer emboldens only when
    // the weight class is above 0.
    if (!f.byCharacter) f.weightClass = static_cast<int>(fieldAt(os2.get(), 4, 2));
  } else {
    const unsigned macStyle = fieldAt(head.get(), 44, 2);
    f.bold = (macStyle & 0x1) != 0;
    f.italic = (macStyle & 0x2) != 0;
  }
  f.fixedPitch = fieldAt(post.get(), 12, 4) != 0;
  // A new HarfBuzz font is scaled to the face's units per em, which is why the advances, boxes and
  // metrics below come out in font units.
  f.font = HbFont(hb_font_create(face));
}

// Defined here because destroying face_ needs the complete Face, which the header only declares.
FontProgram::~FontProgram() = default;

FontProgram::Outlines FontProgram::outlines() const {
  // Anything without glyf must have CFF, since the constructor refused all other faces.
  return hasTable(face_->face.get(), "glyf") ? Outlines::TrueType : Outlines::Cff;
}

std::uint32_t FontProgram::glyphFor(std::uint32_t drawn, char32_t c) const {
  // With a replacement file, the drawn number belongs to the other file's numbering and is
  // ignored; the character is looked up in the cmap.
  if (!face_->byCharacter) return drawn;
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(face_->font.get(), c, &glyph) ? glyph : 0;
}

bool FontProgram::bold() const { return face_->bold; }
bool FontProgram::italic() const { return face_->italic; }
bool FontProgram::fixedPitch() const { return face_->fixedPitch; }
int FontProgram::weightClass() const { return face_->weightClass; }
int FontProgram::unitsPerEm() const { return static_cast<int>(hb_face_get_upem(face_->face.get())); }

int FontProgram::advance(std::uint32_t glyph) const {
  return hb_font_get_glyph_h_advance(face_->font.get(), glyph);
}

FontProgram::Box FontProgram::bounds(std::uint32_t glyph) const {
  hb_glyph_extents_t e{};
  if (!hb_font_get_glyph_extents(face_->font.get(), glyph, &e)) return {};
  // HarfBuzz measures height downwards from the top, so it is normally negative: a y bearing of
  // 700 with height -710 gives yMin -10 and yMax 700.
  return Box{e.x_bearing, e.y_bearing + e.height, e.x_bearing + e.width, e.y_bearing};
}

namespace {
int metric(hb_font_t* font, hb_ot_metrics_tag_t which, int otherwise) {
  hb_position_t v = 0;
  return hb_ot_metrics_get_position(font, which, &v) ? v : otherwise;
}
}  // namespace

int FontProgram::ascender() const {
  // Without the metric, four fifths of the em: 800 for 1000 units, 1638 for 2048.
  return metric(face_->font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, unitsPerEm() * 8 / 10);
}
int FontProgram::descender() const {
  // Negative, as it lies below the baseline: the fallback for 2048 units is -409.
  return metric(face_->font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, -unitsPerEm() / 5);
}
int FontProgram::capHeight() const { return metric(face_->font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, ascender()); }
double FontProgram::italicAngle() const {
  // Degrees counter-clockwise, so a face leaning right gives a negative angle, as ItalicAngle in a
  // PDF expects.
  return hb_style_get_value(face_->font.get(), HB_STYLE_TAG_SLANT_ANGLE);
}

QString FontProgram::familyName() const { return face_->family; }
QString FontProgram::styleName() const { return face_->style; }

std::string FontProgram::subset(const std::vector<std::uint32_t>& glyphs) const {
  const SubsetInput input(hb_subset_input_create_or_fail());
  if (!input) throw FontError("no hay memoria para la fuente " + face_->family.toStdString());
  // The set belongs to the input and must not be destroyed here; repeated glyph numbers collapse
  // in it.
  hb_set_t* keep = hb_subset_input_set(input.get(), HB_SUBSET_SETS_GLYPH_INDEX);
  for (std::uint32_t g : glyphs) hb_set_add(keep, g);
  // The content streams name the glyphs by their numbers in the face.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
  // A PDF reader places the glyphs itself: no layout tables.
  hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* t : {"GSUB", "GPOS", "GDEF", "kern", "BASE", "JSTF", "MATH", "vhea", "vmtx", "VORG"})
    hb_set_add(drop, HB_TAG(t[0], t[1], t[2], t[3]));
  const HbFace subset(hb_subset_or_fail(face_->face.get(), input.get()));
  if (!subset) throw FontError("no se pudo reducir la fuente " + face_->family.toStdString() + " para el PDF");
  const Blob file(hb_face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* data = hb_blob_get_data(file.get(), &length);
  if (!data || length == 0) throw FontError("no se pudo reducir la fuente " + face_->family.toStdString() + " para el PDF");
  // Copies the bytes out before the blob that owns them is released on return.
  return std::string(data, length);
}

}  // namespace rt::pdf
