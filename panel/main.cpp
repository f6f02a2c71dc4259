// The panel program's entry. The glass switches come before any other start-up step (no
// display, locale or single-instance call), so the glass service runs without a display;
// everything else is the platform's start-up around the panel.
#include <memory>

#include "panel/service/glass_service_mode.h"
#include "platform/linux/panel_program.h"
#include "ui/panel.h"

int main(int argc, char** argv) {
  if (kelva::wantsGlassService(argc, argv)) return kelva::runGlassService();
  return kelva::runPanelProgram(kelva::programSetup(argc > 0 ? argv[0] : nullptr), [](kelva::Platform& platform) {
    return std::unique_ptr<kelva::WindowClient>(
        new kelva::PanelWindowClient<kelva::Panel>(std::make_unique<kelva::Panel>(&platform)));
  });
}
