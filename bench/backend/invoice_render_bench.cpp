// Invoice render time per page: N invoices drawn with pango (layout, wrapping,
// embedded fonts), beside two baselines on the same cairo PDF surface: an
// empty page, and the invoice's text drawn with cairo's own text calls (no
// layout). Prints one line per figure and the ratio to each baseline.
//   invoice_render_bench [N]   (default 200)
#include <cairo-pdf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "backend/invoice/invoice_pdf.h"
#include "backend/invoice/invoice_text.h"
#include "backend/invoice/maker_settings.h"

namespace {

using calvora::invoice::InvoiceDocument;

constexpr int kDefaultRenders = 200;
constexpr int kWarmUpRenders = 3;
constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;

InvoiceDocument bench_document() {
  InvoiceDocument document;
  document.number = "CV-2026-000123";
  document.issue_date = "2026-12-15";
  document.seller = calvora::invoice::default_maker_settings().party;
  document.bank_details = calvora::invoice::default_maker_settings().bank_details();
  document.buyer = {"Atelier Durand SAS", {"12 rue des Lilas", "69003 Lyon"}, "FR", "FR40552081317", "552081317",
                    "billing@durand.example"};
  document.lines.push_back({"Calvora Pro licence, 12 months, new licence, customer Jane Roe (jane@example.com)", 1,
                            135320, 135320});
  document.excl_vat_cents = 135320;
  document.vat_rate_bps = 2000;
  document.vat_cents = 27064;
  document.total_cents = 162384;
  document.payment_note = "Bank transfer of 2026-12-14, reference VIR-42";
  return document;
}

cairo_status_t discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// One PDF page on a surface that writes nowhere, with `draw` on it.
void cairo_page(const std::function<void(cairo_t*)>& draw) {
  auto* surface = cairo_pdf_surface_create_for_stream(discard, nullptr, kA4Width, kA4Height);
  auto* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

// The same words as the invoice, placed line by line with the toy text API.
void toy_text(cairo_t* cr, const InvoiceDocument& d) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9);
  double y = 56;
  auto line = [&](const std::string& text) {
    cairo_move_to(cr, 56, y += 12);
    cairo_show_text(cr, text.c_str());
  };
  line(d.seller.name);
  for (const auto& a : d.seller.address_lines) line(a);
  line(d.number);
  line(d.issue_date);
  line(d.buyer.name);
  for (const auto& a : d.buyer.address_lines) line(a);
  for (const auto& l : d.lines) line(l.description + " " + calvora::invoice::format_euros(l.excl_vat_cents, "en"));
  line(calvora::invoice::format_euros(d.excl_vat_cents, "en"));
  line(calvora::invoice::format_euros(d.vat_cents, "en"));
  line(calvora::invoice::format_euros(d.total_cents, "en"));
  line(calvora::invoice::tax_mention(d.treatment, "en"));
  line(d.payment_note);
  for (const auto& b : d.bank_details) line(b);
}

double ms_per_page(int renders, const std::function<void()>& render) {
  for (int i = 0; i < kWarmUpRenders; ++i) render();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < renders; ++i) render();
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / renders;
}

}  // namespace

int main(int argc, char** argv) {
  const int renders = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRenders;
  const auto document = bench_document();
  std::size_t bytes = 0;
  const double invoice = ms_per_page(renders, [&] { bytes = calvora::invoice::render_invoice_pdf(document).size(); });
  const double empty = ms_per_page(renders, [] { cairo_page([](cairo_t*) {}); });
  const double toy = ms_per_page(renders, [&] { cairo_page([&](cairo_t* cr) { toy_text(cr, document); }); });
  std::printf("invoice pdf (pango):       %.2f ms/page (%d renders, %zu bytes)\n", invoice, renders, bytes);
  std::printf("empty cairo pdf page:      %.2f ms/page\n", empty);
  std::printf("same text, cairo toy text: %.2f ms/page\n", toy);
  std::printf("ratio to empty page %.1f, ratio to cairo text %.1f\n", invoice / empty, invoice / toy);
}
