// The panel program's entry. The glass switches come before any other start-up step (no
// display, locale or single-instance call), so the glass service runs without a display.
#include "panel/service/glass_service_mode.h"

#include <cstdio>
#include <cstring>

namespace {

bool asksForGlassService(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strstr(argv[i], "--glass-service") || std::strstr(argv[i], "kelva://glass"))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (asksForGlassService(argc, argv))
        return kelva::runGlassService();
    std::fprintf(stderr, "kelva: the panel window is not built yet; --glass-service runs the glass service\n");
    return 1;
}
