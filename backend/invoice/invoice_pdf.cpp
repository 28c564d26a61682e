/*
 * Draws an invoice as an A4 PDF held in memory. render_invoice_pdf opens a cairo PDF surface that
 * appends its output to a string, and InvoiceDrawing places the blocks on it from top to bottom.
 * Page does the text work through one Pango layout and reports the height of what it drew;
 * InvoiceDrawing adds those heights to a running position and starts a new page when a block does
 * not fit. Amounts are printed as the document gives them; nothing is added up here.
 */
#include "backend/invoice/invoice_pdf.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <memory>
#include <stdexcept>

#include "backend/invoice/invoice_text.h"

namespace calvora::invoice {

namespace {

// A4 in PostScript points, and the page's layout grid.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 56.0;
// 595.28 - 2 * 56 = 483.28 points.
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kColumnGap = 24.0;
constexpr double kBlockGap = 22.0;
constexpr double kRowGap = 6.0;
constexpr double kRuleWidth = 0.6;
// Table columns: description, quantity, unit price, amount (their right edges for the numbers).
constexpr double kDescriptionWidth = kContentWidth * 0.48;
constexpr double kQuantityRight = kMargin + kContentWidth * 0.56;
constexpr double kUnitRight = kMargin + kContentWidth * 0.78;
constexpr double kAmountRight = kMargin + kContentWidth;
// About 96.7 points, so the amount column runs from 442.6 to 539.3 and the unit price column from
// 336.3 to 433.0, which leaves nearly 10 points between them.
constexpr double kNumberWidth = kContentWidth * 0.2;
constexpr double kTotalsLabelRight = kUnitRight;

constexpr int kBodySize = 9;
constexpr int kSmallSize = 8;
constexpr int kTitleSize = 20;
// Grey levels used for red, green and blue alike: 0 is black, 1 is white.
constexpr double kInk = 0.10;
constexpr double kMuted = 0.40;

struct Style {
  int size = kBodySize;
  bool bold = false;
  double grey = kInk;
};

// Each destroy call drops one reference. A cairo_t holds its own reference to its surface, so the
// surface lives at least as long as the context drawing on it.
struct CairoDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Cairo calls this whenever it has output ready, up to the moment the surface is finished, so the
// string behind closure must outlive the surface.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Wraps one Pango layout that is reused for every string. set() must come before each draw() or
// measurement, and it replaces the font, width, alignment, text and colour together, so nothing
// carries over from the previous string. Positions and heights are in points, with y growing
// downwards. The cairo_t is borrowed, the layout owned.
class Page {
 public:
  explicit Page(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {}
  ~Page() { g_object_unref(layout_); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Draws text with its top-left at (x, y), wrapped at width; returns its height.
  double text(const std::string& content, double x, double y, double width, Style style = {}) {
    set(content, width, style, PANGO_ALIGN_LEFT);
    return draw(x, y);
  }
  // Draws text ending at right (numbers, amounts); returns its height.
  double right(const std::string& content, double right_edge, double y, double width, Style style = {}) {
    set(content, width, style, PANGO_ALIGN_RIGHT);
    // Pango aligns inside a box that starts at x, so the box is moved left by its width: an amount
    // ending at 539.28 in a box of 96.66 starts at 442.62.
    return draw(right_edge - width, y);
  }
  // Lays the text out without drawing it. It must get the same width and style as the later text()
  // call, or the wrapping and thus the height may differ.
  double height_of(const std::string& content, double width, Style style = {}) {
    set(content, width, style, PANGO_ALIGN_LEFT);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    // Pango reports sizes in units of 1/1024, so 12288 means 12 points.
    return static_cast<double>(h) / PANGO_SCALE;
  }
  void rule(double y) {
    // Changes the current colour too, which is harmless because set() picks the colour again for
    // the next text.
    cairo_set_source_rgb(cr_, kMuted, kMuted, kMuted);
    cairo_set_line_width(cr_, kRuleWidth);
    cairo_move_to(cr_, kMargin, y);
    cairo_line_to(cr_, kMargin + kContentWidth, y);
    cairo_stroke(cr_);
  }

 private:
  void set(const std::string& content, double width, Style style, PangoAlignment alignment) {
    auto* font = pango_font_description_new();
    pango_font_description_set_family(font, kInvoiceFontFamily);
    pango_font_description_set_size(font, style.size * PANGO_SCALE);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout_, font);
    // The layout keeps its own copy of the description, so this one can go.
    pango_font_description_free(font);
    pango_layout_set_width(layout_, static_cast<int>(width * PANGO_SCALE));
    // Breaks between words where possible and inside a word that is wider than the box, so a long
    // address or reference still stays within its column.
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout_, alignment);
    // Plain text, never markup: names and addresses come from outside.
    pango_layout_set_text(layout_, content.c_str(), static_cast<int>(content.size()));
    cairo_set_source_rgb(cr_, style.grey, style.grey, style.grey);
  }
  double draw(double x, double y) {
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }

  cairo_t* cr_;
  PangoLayout* layout_;
};

// Leaves out empty lines and puts a break only between two kept ones, so optional fields make no
// gaps: {"a", "", "b"} gives "a\nb".
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

std::string party_details(const InvoiceParty& party, const InvoiceLabels& labels) {
  std::vector<std::string> lines = party.address_lines;
  lines.push_back(party.country);
  if (!party.vat_number.empty()) lines.push_back(std::string(labels.vat_number) + ": " + party.vat_number);
  if (!party.registration.empty()) lines.push_back(std::string(labels.registration) + ": " + party.registration);
  // Added even when empty, as is the country above; join_lines drops it then.
  lines.push_back(party.email);
  return join_lines(lines);
}

// Stacks heading, name and details, each placed below the real height of the one before, so a
// wrapped name pushes the details down. Returns the height used and leaves the caller's position
// alone.
double draw_party(Page& page, const char* heading, const InvoiceParty& party, const InvoiceLabels& labels, double x,
                  double y, double width) {
  const auto top = y;
  y += page.text(heading, x, y, width, {kSmallSize, true, kMuted}) + kRowGap / 2;
  y += page.text(party.name, x, y, width, {kBodySize, true});
  y += page.text(party_details(party, labels), x, y, width);
  return y - top;
}

// Holds the state of one drawing run: y_ is the top of the next free space, and each block starts
// there and moves it down. The order of calls in draw() is therefore the order on the page. The
// document is kept by reference and must outlive this object.
class InvoiceDrawing {
 public:
  InvoiceDrawing(cairo_t* cr, const InvoiceDocument& document)
      : cr_(cr), page_(cr), document_(document), labels_(labels_for(document.language)) {}

  void draw() {
    header();
    parties();
    table();
    totals();
    notes();
  }

 private:
  const std::string& lang() const { return document_.language; }
  std::string money(std::int64_t cents) const { return format_euros(cents, lang()); }

  // Starts a new page when the next block of this height would cross the bottom margin.
  void make_room(double height) {
    // The limit is 841.89 - 56 = 785.89. At y_ = 700 a block of 90 would end at 790 and moves to a
    // new page, one of 80 stays. Call it before drawing the block, since what is already drawn
    // cannot move.
    if (y_ + height <= kPageHeight - kMargin) return;
    cairo_show_page(cr_);
    y_ = kMargin;
  }

  void header() {
    const double half = (kContentWidth - kColumnGap) / 2;
    page_.text(document_.seller.name, kMargin, y_, half, {kTitleSize - 6, true});
    // Title, number and date stack up at the right edge from the same top as the seller's name,
    // and their total height sets where the next block begins.
    double right_y = y_;
    right_y += page_.right(labels_.title, kAmountRight, right_y, half, {kTitleSize, true});
    right_y += page_.right(std::string(labels_.number) + ": " + document_.number, kAmountRight, right_y, half);
    right_y += page_.right(std::string(labels_.date) + ": " + document_.issue_date, kAmountRight, right_y, half);
    y_ = right_y + kBlockGap;
  }

  void parties() {
    const double half = (kContentWidth - kColumnGap) / 2;
    const auto left = draw_party(page_, labels_.seller, document_.seller, labels_, kMargin, y_, half);
    const auto right =
        draw_party(page_, labels_.billed_to, document_.buyer, labels_, kMargin + half + kColumnGap, y_, half);
    // Both columns start at the same y_, so the taller one decides where the table begins.
    y_ += std::max(left, right) + kBlockGap;
  }

  void table() {
    const Style head{kSmallSize, true, kMuted};
    page_.text(labels_.description, kMargin, y_, kDescriptionWidth, head);
    page_.right(labels_.quantity, kQuantityRight, y_, kNumberWidth, head);
    page_.right(labels_.unit_price, kUnitRight, y_, kNumberWidth, head);
    // The four headings share one line, so y_ moves only after the last of them.
    y_ += page_.right(labels_.amount, kAmountRight, y_, kNumberWidth, head) + kRowGap / 2;
    page_.rule(y_);
    y_ += kRowGap;
    for (const auto& line : document_.lines) {
      // Measured before drawing so that all cells of a row land on the same page. The description
      // sets the row's height, as the cell expected to wrap.
      make_room(page_.height_of(line.description, kDescriptionWidth) + kRowGap);
      const auto height = page_.text(line.description, kMargin, y_, kDescriptionWidth);
      page_.right(std::to_string(line.quantity), kQuantityRight, y_, kNumberWidth);
      page_.right(money(line.unit_excl_vat_cents), kUnitRight, y_, kNumberWidth);
      page_.right(money(line.excl_vat_cents), kAmountRight, y_, kNumberWidth);
      y_ += height + kRowGap;
    }
    page_.rule(y_);
    y_ += kRowGap;
  }

  void totals_row(const std::string& label, std::int64_t cents, bool strong) {
    const Style style{kBodySize, strong};
    // Labels end at the right edge of the unit price column, so the totals line up under the
    // amounts.
    page_.right(label, kTotalsLabelRight, y_, kContentWidth / 2, style);
    y_ += page_.right(money(cents), kAmountRight, y_, kNumberWidth, style) + kRowGap / 2;
  }

  void totals() {
    // Reserves 4 * (9 + 6) + 22 = 82 points for the three rows and the gap after them, so that
    // they move to a new page as a group.
    make_room(4 * (kBodySize + kRowGap) + kBlockGap);
    totals_row(labels_.total_excl_vat, document_.excl_vat_cents, false);
    totals_row(std::string(labels_.vat) + " " + format_rate(document_.vat_rate_bps, lang()), document_.vat_cents,
               false);
    totals_row(labels_.total, document_.total_cents, true);
    y_ += kBlockGap;
  }

  void note(const char* heading, const std::string& body) {
    // Skips the heading as well, so an invoice without a payment note or bank details shows no
    // bare title.
    if (body.empty()) return;
    // Asks for heading and body at once, so that a page change comes before the heading and not
    // between the two.
    make_room(page_.height_of(body, kContentWidth) + kBodySize + kRowGap);
    y_ += page_.text(heading, kMargin, y_, kContentWidth, {kSmallSize, true, kMuted}) + kRowGap / 2;
    y_ += page_.text(body, kMargin, y_, kContentWidth) + kBlockGap / 2;
  }

  void notes() {
    const auto mention = tax_mention(document_.treatment, lang());
    make_room(page_.height_of(mention, kContentWidth) + kRowGap);
    y_ += page_.text(mention, kMargin, y_, kContentWidth, {kBodySize, true}) + kBlockGap / 2;
    note(labels_.payment, document_.payment_note);
    note(labels_.bank, join_lines(document_.bank_details));
  }

  cairo_t* cr_;
  Page page_;
  const InvoiceDocument& document_;
  const InvoiceLabels& labels_;
  double y_ = kMargin;
};

// Cairo objects keep their first error and ignore later calls, so one check after a run of drawing
// calls is enough to catch a failure in any of them.
void check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("invoice ") + what + ": " + cairo_status_to_string(status));
  }
}

}  // namespace

std::string render_invoice_pdf(const InvoiceDocument& document) {
  // Declared outside the block so that it outlives the surface, which may still write to it while
  // being destroyed, also when check() throws.
  std::string pdf;
  {
    std::unique_ptr<cairo_surface_t, CairoDeleter> surface(
        cairo_pdf_surface_create_for_stream(append_to_string, &pdf, kPageWidth, kPageHeight));
    check(cairo_surface_status(surface.get()), "surface");
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, document.number.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, document.seller.name.c_str());
    {
      // The inner block releases the drawing context before the surface is finished.
      std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
      InvoiceDrawing(cr.get(), document).draw();
      check(cairo_status(cr.get()), "drawing");
    }
    // Writes out the last page, which has no cairo_show_page of its own, and the end of the PDF.
    // The string is complete only after this, and the check that follows catches errors from the
    // final writing.
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()), "output");
  }
  return pdf;
}

}  // namespace calvora::invoice
