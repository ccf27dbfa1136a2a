#include "core/Sync.h"
