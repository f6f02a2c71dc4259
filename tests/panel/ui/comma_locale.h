// The process under a comma-decimal locale for the life of the object, when the system has one,
// so a test can show that numbers are written and read with a point whatever the locale says.
#pragma once

#include <clocale>
#include <cstring>
#include <string>

namespace kelvatest {

class CommaLocale {
public:
    CommaLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                active_ = true;
                return;
            }
        std::setlocale(LC_ALL, saved_.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when no comma-decimal locale exists here (the process locale is unchanged).
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

}  // namespace kelvatest
