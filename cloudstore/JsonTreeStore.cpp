#include "cloudstore/JsonTreeStore.h"
