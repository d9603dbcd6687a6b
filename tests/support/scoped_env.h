#pragma once
// Sets or clears an environment variable for the life of the object and
// restores the old value afterwards.
#include <cstdlib>
#include <optional>
#include <string>

namespace trellin::test {

class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ScopedEnv(const char* name, const char* value) : ScopedEnv(name) {
        if (value)
            set(value);
        else
            unset();
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(const std::string& value) { ::setenv(name_, value.c_str(), 1); }
    void unset() { ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace trellin::test
