/*
 * Holds the one hook record, which RenderHooksSet replaces whole and RenderHooksGet returns by
 * reference.
 */
#include "render/render_hooks.h"

namespace KXL {
namespace {

RenderHooks g_hooks;

}  // namespace

void RenderHooksSet(const RenderHooks& hooks) { g_hooks = hooks; }

const RenderHooks& RenderHooksGet() { return g_hooks; }

}  // namespace KXL
