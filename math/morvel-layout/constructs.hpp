#pragma once
// Every construct layout the node dispatch calls, in one include.

#include "morvel-layout/accents.hpp"
#include "morvel-layout/arrays.hpp"
#include "morvel-layout/cd_arrows.hpp"
#include "morvel-layout/delimiters.hpp"
#include "morvel-layout/enclosures.hpp"
#include "morvel-layout/extensible_arrows.hpp"
#include "morvel-layout/left_right.hpp"
#include "morvel-layout/proof_trees.hpp"
#include "morvel-layout/stretchy_shapes.hpp"
