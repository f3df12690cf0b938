/*
 * Keeps a tray indicator in step with the active timer. refresh reads the timer, recent entries
 * and projects on a worker, builds a TrayMenu and posts it to the UI thread, where apply keeps
 * only the newest generation and updates the icon and items. A one-second timer repaints the
 * status line alone, adding monotonic seconds since the last apply. Menu actions run App calls on
 * the pool through act and only log refusals; the menu changes only when a later refresh reads the
 * new state.
 */
#include "gtkhost/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "app/app.hpp"
#include "gtkhost/shell_log.hpp"
#include "gtkhost/ui_thread.hpp"
#include "gtkhost/worker_pool.hpp"

namespace hb::shell {

namespace {

// How many entries are read to find the recent projects: a day of short entries on one
// project should not hide the others.
constexpr int64_t kRecentEntries = 200;

// The refusal's text of a call's result, "" when it succeeded.
template <typename R>
std::string refusal(const R& result) {
  // Works for any result that converts to bool and carries error().message; success gives "",
  // which act takes as no refusal.
  return result ? std::string() : result.error().message;
}

int64_t monotonicSeconds() {
  // Whole monotonic seconds, so a wall-clock change never moves the elapsed time; the fraction is
  // dropped.
  return g_get_monotonic_time() / G_USEC_PER_SEC;
}

GtkWidget* addItem(GtkWidget* menu, const char* label, GCallback callback, gpointer data) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  if (callback) g_signal_connect(item, "activate", callback, data);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
  return item;
}

void addSeparator(GtkWidget* menu) {
  GtkWidget* item = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
}

}  // namespace

Tray::Tray(App& app, WorkerPool& pool, UiThread& ui, Log& log, std::function<void()> show,
           std::function<void()> quit)
    : app_(app), pool_(pool), ui_(ui), log_(log), show_(std::move(show)), quit_(std::move(quit)) {
  indicator_ = app_indicator_new("hourbeacon", kTrayIconIdle,
                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator_, "Hourbeacon");

  menu_ = gtk_menu_new();
  // The tray owns a sunk reference to the menu, released in the destructor after
  // gtk_widget_destroy.
  g_object_ref_sink(menu_);
  status_ = addItem(menu_, "No timer running", nullptr, nullptr);
  gtk_widget_set_sensitive(status_, FALSE);
  toggle_ = addItem(menu_, "Pause", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                      auto* tray = static_cast<Tray*>(self);
                      // Pause or resume is chosen from the menu last shown, not from the service's
                      // state at the click.
                      const bool resume = tray->shown_.paused;
                      tray->act(resume ? "resume" : "pause", [resume](App& app) {
                        return resume ? refusal(app.ResumeTimer()) : refusal(app.PauseTimer());
                      });
                    }),
                    this);
  stop_ = addItem(menu_, "Stop", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
                    static_cast<Tray*>(self)->act(
                        "stop", [](App& app) { return refusal(app.StopTimer("")); });
                  }),
                  this);
  startLast_ = addItem(menu_, "Start", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                         auto* tray = static_cast<Tray*>(self);
                         // Guards a click while no last project is shown; the id is copied so the
                         // worker never reads shown_, which the UI thread may replace.
                         if (!tray->shown_.last) return;
                         std::string id = tray->shown_.last->id;
                         (void)item;
                         tray->act("start", [id](App& app) {
                           return refusal(app.StartTimer(id, ""));
                         });
                       }),
                       this);
  recentSeparator_ = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), recentSeparator_);
  // A fixed set of kTrayRecentProjects items is built once; apply only relabels and hides them,
  // and each stores its index as object data for the shared handler.
  for (size_t i = 0; i < kTrayRecentProjects; ++i) {
    GtkWidget* item = addItem(menu_, "", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                                auto* tray = static_cast<Tray*>(self);
                                auto index = GPOINTER_TO_SIZE(
                                    g_object_get_data(G_OBJECT(item), "hourbeacon-recent"));
                                // An index past the shown list does nothing.
                                if (index >= tray->shown_.recent.size()) return;
                                std::string id = tray->shown_.recent[index].id;
                                tray->act("start", [id](App& app) {
                                  return refusal(app.StartTimer(id, ""));
                                });
                              }),
                              this);
    g_object_set_data(G_OBJECT(item), "hourbeacon-recent", GSIZE_TO_POINTER(i));
    recentItems_.push_back(item);
  }
  addSeparator(menu_);
  addItem(menu_, "Show Hourbeacon", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
            auto* tray = static_cast<Tray*>(self);
            if (tray->show_) tray->show_();
          }),
          this);
  addItem(menu_, "Quit", G_CALLBACK(+[](GtkMenuItem*, gpointer self) {
            auto* tray = static_cast<Tray*>(self);
            if (tray->quit_) tray->quit_();
          }),
          this);

  // Generation 0 shows the empty state: applied_ starts at 0, so it passes the check, and every
  // refresh uses 1 or more.
  apply(trayMenu(std::nullopt, {}, {}), 0);
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  // The elapsed time counts on between reads.
  tick_ = g_timeout_add_seconds(1, &Tray::onTick, this);
}

Tray::~Tray() {
  if (tick_) g_source_remove(tick_);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

int Tray::onTick(void* self) {
  auto* tray = static_cast<Tray*>(self);
  if (tray->shown_.hasTimer && !tray->shown_.paused) tray->showStatus();
  return G_SOURCE_CONTINUE;
}

void Tray::refresh() {
  // Atomic because refresh may run on any thread; each call gets a larger generation than all
  // before it, e.g. two calls give 1 and 2.
  const int64_t generation = ++requested_;
  pool_.submit([this, generation] {
    auto timer = app_.GetActiveTimer();
    auto entries = app_.ListEntries("", kRecentEntries);
    auto projects = app_.ListProjects(false);
    // Without the timer no menu is built and the shown one stays; failed entry or project reads
    // are passed on as empty lists.
    if (!timer) {
      log_.warn("tray refresh", {{"err", timer.error().message}});
      return;
    }
    TrayMenu menu = trayMenu(*timer, entries ? *entries : std::vector<Entry>{},
                             projects ? *projects : std::vector<Project>{});
    // this is captured bare; it stays valid only because the pool stops and the UI queue drains
    // before the tray is destroyed.
    ui_.post([this, menu = std::move(menu), generation]() mutable {
      apply(std::move(menu), generation);
    });
  });
}

void Tray::apply(TrayMenu menu, int64_t generation) {
  // Reads that finish out of order: only a newer one replaces what is shown.
  if (generation < applied_) return;
  applied_ = generation;
  shown_ = std::move(menu);
  // Taken at apply, not at the worker's read, so the delay between them is not counted in the
  // elapsed time.
  shownAt_ = monotonicSeconds();

  app_indicator_set_icon_full(indicator_, shown_.icon.c_str(), shown_.iconText.c_str());
  showStatus();
  gtk_menu_item_set_label(GTK_MENU_ITEM(toggle_), shown_.paused ? "Resume" : "Pause");
  gtk_widget_set_sensitive(toggle_, shown_.hasTimer);
  gtk_widget_set_sensitive(stop_, shown_.hasTimer);
  gtk_widget_set_visible(startLast_, shown_.last.has_value());
  gtk_widget_set_sensitive(startLast_, !shown_.hasTimer);
  if (shown_.last)
    gtk_menu_item_set_label(GTK_MENU_ITEM(startLast_), ("Start " + shown_.last->name).c_str());
  gtk_widget_set_visible(recentSeparator_, !shown_.recent.empty());
  for (size_t i = 0; i < recentItems_.size(); ++i) {
    GtkWidget* item = recentItems_[i];
    const bool used = i < shown_.recent.size();
    gtk_widget_set_visible(item, used);
    gtk_widget_set_sensitive(item, !shown_.hasTimer);
    if (used) gtk_menu_item_set_label(GTK_MENU_ITEM(item), shown_.recent[i].name.c_str());
  }
}

void Tray::showStatus() {
  int64_t elapsed = shown_.elapsedSeconds;
  // E.g. 120 read seconds applied 5 seconds ago show as 125; a paused timer keeps its read value.
  if (shown_.hasTimer && !shown_.paused) elapsed += monotonicSeconds() - shownAt_;
  gtk_menu_item_set_label(GTK_MENU_ITEM(status_), trayStatusLine(shown_, elapsed).c_str());
}

void Tray::act(const char* what, std::function<std::string(App&)> action) {
  // The service sends timer:changed after a change, which reads the menu again.
  std::string name = what;
  // The label is copied into a std::string so the worker holds its own text rather than the
  // caller's pointer.
  pool_.submit([this, name, action = std::move(action)] {
    std::string error = action(app_);
    if (!error.empty()) log_.info("tray action refused", {{"action", name}, {"err", error}});
  });
}

}  // namespace hb::shell
