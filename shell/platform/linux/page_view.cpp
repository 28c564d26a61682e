#include "shell/platform/linux/page_view.h"

#include "shell/platform/linux/paint_trace.h"

namespace calvora::platform::linux_gtk {

namespace {

void install_bridge(WebKitUserContentManager* content, const PageViewSetup& setup) {
  // The allow-list matters: without it the script, and the per-launch token
  // inside it, would also go into any foreign document that reached the view.
  const gchar* allow_list[] = {setup.origin_pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(setup.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer prefix) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Main frame and frames alike: a foreign document in the view could
      // post to the command channel (custom schemes get no CORS preflight).
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && g_str_has_prefix(uri, static_cast<const gchar*>(prefix))) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // There is one window for the whole run.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: WebKit's own handling
  }
}

GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

WebKitWebView* create_page_view(WebKitWebContext* context, const PageViewSetup& setup) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(content, setup);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation",
                                            setup.controlled_by_automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);

  gchar* prefix = g_strdup(setup.allowed_prefix.c_str());
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), prefix,
                        [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), nullptr);
  trace_first_paint_if_asked(view);
  return view;
}

}  // namespace calvora::platform::linux_gtk
