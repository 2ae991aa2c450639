// The base of non-visual components: something a form owns and names.
#pragma once

#include <string>

namespace presetup {

class TComponent {
 public:
  TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  virtual ~TComponent() = default;

  std::string Name;
};

}  // namespace presetup
