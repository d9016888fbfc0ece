// Variables shown through a picture.
//
// The value is read from the control's source when its band prints. A
// text value shown through a number, date or time picture holds the
// number either in plain decimal digits (the day-number key texts) or as
// a display of that same picture (the pictured totals); a blank text is 0.
// A text that is neither (a total that overflowed and shows "#") prints as
// it stands.
#include <cstdint>
#include <optional>

#include "runtime/picture/picture.h"
#include "runtime/report/elements.h"

namespace rt::report {

namespace {

std::string_view trimBoth(std::string_view s) {
  s = trimRight(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

DayNumber toDay(const Decimal& d) { return static_cast<DayNumber>(d.truncatedWhole()); }

std::string formatDecimal(const Picture& picture, const Decimal& v) {
  switch (picture.kind()) {
    case Picture::Kind::Text: return picture.formatText(v.toString());
    case Picture::Kind::Date: return picture.formatDate(toDay(v));
    case Picture::Kind::Time: return picture.formatTime(static_cast<ClockTime>(v.truncatedWhole()));
    case Picture::Kind::Number:
    case Picture::Kind::Pattern: return picture.formatNumber(v);
  }
  return {};
}

// The number a text holds, for a picture that is not a text picture.
std::optional<Decimal> numberInText(const Picture& picture, std::string_view text) {
  const std::string_view digits = trimBoth(text);
  if (digits.empty()) return Decimal(0);
  if (auto plain = Decimal::parse(digits)) return plain;
  switch (picture.kind()) {
    case Picture::Kind::Date:
      if (auto day = picture.readDate(text)) return Decimal(*day);
      return std::nullopt;
    case Picture::Kind::Time:
      if (auto t = picture.readTime(text)) return Decimal(*t);
      return std::nullopt;
    default: return picture.readNumber(text);
  }
}

std::string formatTextValue(const Picture& picture, const std::string& text) {
  if (picture.kind() == Picture::Kind::Text) return picture.formatText(text);
  if (auto number = numberInText(picture, text)) return formatDecimal(picture, *number);
  const std::string_view kept = trimRight(text);
  return std::string(kept.substr(0, static_cast<std::size_t>(picture.width())));
}

}  // namespace

std::string fieldDisplay(const Picture& picture, const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return formatTextValue(picture, *text);
  return formatDecimal(picture, std::get<Decimal>(value));
}

std::string fieldDisplay(const std::string& pictureCode, const Value& value) {
  return fieldDisplay(Picture(pictureCode), value);
}

void drawFieldElement(const Control& control, const ElementContext& ctx, wmf::Page& page) {
  if (!control.source) return;
  std::optional<Picture> own;
  const Picture& picture = pictureOf(control, ctx, own);
  // The picture's padding is not content: a display prints without its
  // trailing blanks, its leading blanks keep the digits in their columns.
  // Cut in place, and the display itself becomes the run's text.
  std::string shown = fieldDisplay(picture, control.source());
  shown.resize(trimRight(shown).size());
  placeText(control, ctx, std::move(shown), Widest{{}, &picture}, page);
}

}  // namespace rt::report
