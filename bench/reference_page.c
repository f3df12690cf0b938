/* The memory floor for the desktop benchmark: the same WebKitGTK set up the way the app sets
 * it up (one web context with the cache model for a document viewer, software rendering, no
 * page cache, the second view related to the first so both share one web process, the pages
 * served from memory over the app:// scheme) with two windows of the app's sizes — the main
 * one shown, the floating one hidden with its page loaded — each showing a trivial page.
 * Whatever the app uses above this is its own: its pages, its scripts and its service.
 *
 * Prints "page loaded main" and "page loaded timer" on stdout as each load finishes; quits on
 * SIGTERM.
 * Build: cc reference_page.c $(pkg-config --cflags --libs webkit2gtk-4.1) */

#include <glib-unix.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Reference</title>"
    "<style>body{background:#111;color:#eee;font-family:sans-serif}</style></head>"
    "<body><h1>Reference</h1><p id=\"p\">A trivial page.</p>"
    "<script>document.getElementById('p').textContent += ' ' + location.search;</script>"
    "</body></html>";

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kPage - 1);
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer name) {
  (void)view;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("page loaded %s\n", (const char*)name);
  fflush(stdout);
}

static gboolean quit(gpointer data) {
  gtk_main_quit();
  (void)data;
  return G_SOURCE_REMOVE;
}

static GtkWidget* window_with(WebKitWebView* view, const char* name, int width, int height,
                              gboolean shown, const char* uri) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  if (shown) gtk_widget_show(window);
  g_signal_connect(view, "load-changed", G_CALLBACK(loaded), (gpointer)name);
  webkit_web_view_load_uri(view, uri);
  return window;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", serve, NULL, NULL);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();

  WebKitWebView* main_view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", content, "settings", settings, NULL));
  WebKitWebView* timer_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(main_view));
  window_with(main_view, "main", 1400, 800, TRUE, "app://localhost/");
  window_with(timer_view, "timer", 320, 140, FALSE, "app://localhost/?window=timer");

  g_unix_signal_add(SIGTERM, quit, NULL);
  gtk_main();
  return 0;
}
