# The application core: pure logic, then the whole core on the headless shell
# against the simulated household (private network namespace).
trellin_test(test_app
  SOURCES app/test_targets.cpp app/test_tray.cpp app/test_now_playing.cpp app/test_scroll_volume.cpp
          app/test_menu_actions.cpp app/test_menu_builder.cpp app/test_menu_command.cpp app/test_core_strand.cpp
          app/test_command_line.cpp app/test_track_info.cpp app/test_transport_settings.cpp
  LIBS trellin_core trellin_headless)
trellin_test(test_app_run
  SOURCES app/test_run_app.cpp
  LIBS trellin_core trellin_headless trellin_simlib
  NETNS)
# When the search is answered by nobody: the direct look, remembered rooms, added speakers.
trellin_test(test_app_fallbacks
  SOURCES app/test_search_fallbacks.cpp
  LIBS trellin_core trellin_headless trellin_simlib
  NETNS)
trellin_test(test_app_stress
  SOURCES app/test_core_stress.cpp
  LIBS trellin_core trellin_headless trellin_simlib
  NETNS)
trellin_test(test_app_groups
  SOURCES app/test_group_rooms.cpp app/test_room_sounds.cpp
  LIBS trellin_core trellin_headless trellin_simlib
  NETNS)
trellin_test(test_app_transport
  SOURCES app/test_transport_controls.cpp
  LIBS trellin_core trellin_headless trellin_simlib
  NETNS)
trellin_test(test_app_events
  SOURCES app/test_events.cpp app/test_event_updates.cpp
  LIBS trellin_core trellin_headless trellin_simlib
  NETNS)
# Finding the household: the search schedule, households, the speaker cache.
trellin_test(test_app_discovery
  SOURCES app/test_discovery_schedule.cpp app/test_households.cpp app/test_speaker_cache.cpp
  LIBS trellin_core trellin_headless)
