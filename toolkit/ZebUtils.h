// The service layer's own helpers: instancing and placing objects, scene-tree search, the root canvas,
// safe-area insets, the system language and click debouncing.
#pragma once

#include <string>

class ZebUtils {
public:
    /// The system language's name in lower case ("english", "japanese", "chinesetraditional");
    /// "chinesesimplified" is reported as "chinese".
    static std::string GetLanguage();
};
