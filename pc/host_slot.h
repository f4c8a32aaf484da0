// SPDX-License-Identifier: GPL-2.0-or-later
// Where pc/ keeps one of the host's implementations (its files, its calendar): installed by the
// host side, asked for by the machine.
#pragma once

#include <stdexcept>
#include <utility>

namespace pc::detail {

template <class T>
class host_slot {
 public:
  // Returns the one it replaces.
  T* install(T* implementation) { return std::exchange(installed_, implementation); }
  // Throws std::logic_error with missing when the host installed none.
  T& get(const char* missing) const {
    if (!installed_) throw std::logic_error(missing);
    return *installed_;
  }

 private:
  T* installed_ = nullptr;
};

}  // namespace pc::detail
