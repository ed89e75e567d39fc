#include "app/ProgramVersion.h"

namespace keylume {

const char* programVersion() {
    return KEYLUME_VERSION; // the project's version, given to this file alone by the build
}

} // namespace keylume
