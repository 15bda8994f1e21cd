#include "upper/upper.hpp"
#include "side/side.hpp"
#include "base/internal/detail.hpp"
