// Start-up probe for the benchmarks: with CALVORA_SHELL_TRACE_PAINT=1 the
// shell writes "first-paint" on stderr once the sign-in screen is drawn (page
// loaded, its form present, fonts ready, two animation frames). Off otherwise.
#pragma once

#include <webkit2/webkit2.h>

namespace calvora::platform::linux_gtk {

void trace_first_paint_if_asked(WebKitWebView* view);

}  // namespace calvora::platform::linux_gtk
