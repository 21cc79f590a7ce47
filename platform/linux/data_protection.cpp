#include "platform/data_protection.hpp"

namespace talvane::platform {

std::shared_ptr<DataProtector> userDataProtector() { return nullptr; }

}  // namespace talvane::platform
