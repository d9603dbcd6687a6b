trellin_test(test_soap SOURCES sonos/test_soap.cpp LIBS trellin_sonos)
trellin_test(test_http_client SOURCES sonos/test_http_client.cpp LIBS trellin_sonos trellin_simlib)
trellin_test(test_http_exchange SOURCES sonos/test_http_exchange.cpp LIBS trellin_sonos)
# The player's port is 1400, on 127.0.0.2: in a private network namespace.
trellin_test(test_gena SOURCES sonos/test_gena.cpp LIBS trellin_sonos NETNS)
trellin_test(test_xml_text SOURCES sonos/test_xml_text.cpp LIBS trellin_sonos)
trellin_test(test_discovery_parse SOURCES sonos/test_discovery_parse.cpp LIBS trellin_sonos)
trellin_test(test_topology SOURCES sonos/test_topology.cpp LIBS trellin_sonos)
trellin_test(test_favorites SOURCES sonos/test_favorites.cpp LIBS trellin_sonos)
trellin_test(test_discovery SOURCES sonos/test_discovery.cpp LIBS trellin_sonos trellin_simlib NETNS)
trellin_test(test_playback SOURCES sonos/test_playback.cpp LIBS trellin_sonos trellin_simlib NETNS)
trellin_test(test_room_volume SOURCES sonos/test_room_volume.cpp LIBS trellin_sonos trellin_simlib NETNS)
trellin_test(test_sound_settings SOURCES sonos/test_sound_settings.cpp LIBS trellin_sonos trellin_simlib NETNS)
trellin_test(test_subscription_leftovers SOURCES sonos/test_subscription_leftovers.cpp LIBS trellin_sonos trellin_simlib NETNS)
trellin_test(test_leftover_subscriptions SOURCES sonos/test_leftover_subscriptions.cpp LIBS trellin_sonos)
trellin_test(test_track_metadata SOURCES sonos/test_track_metadata.cpp LIBS trellin_sonos)
trellin_test(test_play_mode SOURCES sonos/test_play_mode.cpp LIBS trellin_sonos)
# At a lowered descriptor limit of its own; it listens on every address, so in
# a private network namespace.
trellin_test(test_event_listener SOURCES sonos/test_event_listener.cpp LIBS trellin_sonos NETNS)
if(TRELLIN_SANITIZE MATCHES "undefined")
  target_compile_definitions(test_event_listener PRIVATE TRELLIN_UBSAN=1)
endif()
trellin_test(test_private_networks SOURCES sonos/test_private_networks.cpp LIBS trellin_sonos)
# Makes a veth pair in its private network namespace: a /24 with players at
# both ends and silence between.
trellin_test(test_direct_look SOURCES sonos/test_direct_look.cpp LIBS trellin_sonos trellin_simlib NETNS)
