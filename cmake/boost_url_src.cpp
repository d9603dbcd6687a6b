// Boost.URL compiled into this build (the libc++ build cannot link Debian's
// libstdc++-built library).
#include <boost/url/src.hpp>
