#include "ConfigMerge.h"
