#pragma once

// An environment variable changed for a test's lifetime: the value it had is
// put back (or the variable unset again) when the object goes.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace qvtest {

class TScopedEnvironmentVariable {
public:
    // Remembers the current value and leaves it as it is until set or unset.
    explicit TScopedEnvironmentVariable(std::string name) : FName(std::move(name)) {
        if (const char* old = std::getenv(FName.c_str())) FOld = old;
    }
    TScopedEnvironmentVariable(std::string name, const std::string& value)
        : TScopedEnvironmentVariable(std::move(name)) {
        set(value);
    }
    ~TScopedEnvironmentVariable() { restore(); }
    TScopedEnvironmentVariable(const TScopedEnvironmentVariable&) = delete;
    TScopedEnvironmentVariable& operator=(const TScopedEnvironmentVariable&) = delete;

    void set(const std::string& value) { ::setenv(FName.c_str(), value.c_str(), 1); }
    void unset() { ::unsetenv(FName.c_str()); }
    // Puts the remembered value back; setting again afterwards is allowed.
    void restore() {
        if (FOld)
            ::setenv(FName.c_str(), FOld->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }

private:
    std::string FName;
    std::optional<std::string> FOld;
};

} // namespace qvtest
