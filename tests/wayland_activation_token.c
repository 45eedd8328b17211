/* Asks the Wayland compositor for an activation token (xdg-activation-v1), as
 * a desktop's launcher does before it starts a program, and prints it. The
 * token names the application given as the first argument, if any.
 * Exits 1 when the compositor cannot be reached or offers no activation. */

#include "xdg-activation-v1-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

static struct xdg_activation_v1* activation;
static char* token;

static void announced(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void withdrawn(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static void issued(void* data, struct xdg_activation_token_v1* request, const char* text)
{
    (void)data;
    (void)request;
    token = strdup(text);
}

static const struct wl_registry_listener registryListener = {announced, withdrawn};
static const struct xdg_activation_token_v1_listener tokenListener = {issued};

int main(int argc, char* argv[])
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fputs("cannot connect to the Wayland display\n", stderr);
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!activation) {
        fputs("the compositor offers no xdg_activation_v1\n", stderr);
        return 1;
    }
    struct xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &tokenListener, NULL);
    if (argc > 1)
        xdg_activation_token_v1_set_app_id(request, argv[1]);
    xdg_activation_token_v1_commit(request);
    while (!token && wl_display_dispatch(display) != -1) {
    }
    if (!token) {
        fputs("the compositor issued no token\n", stderr);
        return 1;
    }
    puts(token);
    free(token);
    xdg_activation_token_v1_destroy(request);
    xdg_activation_v1_destroy(activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
