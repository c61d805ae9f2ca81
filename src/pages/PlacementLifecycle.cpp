// The window's placement: a publication with WINDOWREGKEY= finds its window
// where the user left it (and at its size, when the border is sizeable), and
// the placement is saved again when it closes. Full-screen styles have none;
// a chained load from a window that was not full screen keeps its place.
#include <QGuiApplication>
#include <QScreen>

#include "pages/RT_Main.h"
#include "platform/WindowPlacement.h"
#include "runtime/Lifecycle.h"
#include "runtime/Publication.h"
#include "services/RegistryCommands.h"

namespace vl {
namespace {

bool HasPlacement(const LifecycleContext& ctx) {
  return WorkForm() && ctx.publication && !ctx.publication->settings.windowRegKey.empty() &&
         !CoversScreen(ctx.publication->settings.windowStyle);
}

// Once the window is laid out and before it is shown.
void Restore(LifecycleContext& ctx) {
  if (!HasPlacement(ctx)) return;
  TWorkForm& form = *WorkForm();
  if (ctx.chained && !ctx.fromFullScreen && form.isVisible()) return;
  const TPublicationSettings& s = ctx.publication->settings;
  QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
  const QRect whole = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  auto placed =
      RestorePlacement(ActionRegistry(), s.windowRegKey, form.geometry(), whole.size(), (s.windowProps & kPropSizeable) != 0);
  if (!placed) return;
  form.setGeometry(placed->rect);
  if (placed->maximise) form.setWindowState(form.windowState() | Qt::WindowMaximized);
}

void Save(LifecycleContext& ctx) {
  if (!HasPlacement(ctx)) return;
  TWorkForm& form = *WorkForm();
  const QRect normal = form.normalGeometry().isValid() ? form.normalGeometry() : form.geometry();
  SavePlacement(ActionRegistry(), ctx.publication->settings.windowRegKey, normal, form.isMaximized());
}

const LifecycleRegistrar kPlacement("placement", [](LifecycleParticipant& p) {
  p.start = Restore;
  p.close = Save;
});

}  // namespace
}  // namespace vl
