#!/bin/sh
# Broken content stops the game before it starts, naming the file, the place in it and the field.
# usage: content_errors.sh PETSHOP CONTENT_DIR
set -u
petshop=$1
content=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

check() {  # name, python snippet editing $work/c, expected text
  rm -rf "$work/c"
  cp -r "$content" "$work/c"
  python3 -c "$2" "$work/c" || { echo "FAIL $1: could not prepare"; status=1; return; }
  out=$("$petshop" --headless --content-dir "$work/c" --frames 5 2>&1)
  rc=$?
  if [ $rc -ne 1 ]; then echo "FAIL $1: exit $rc"; status=1; return; fi
  case "$out" in
    *"$3"*) echo "ok $1" ;;
    *) echo "FAIL $1: expected '$3' in:"; echo "$out"; status=1 ;;
  esac
}

edit='import json,sys; p=sys.argv[1]+"/scenes/Loading.json"; d=json.load(open(p));'
check unknown_field "$edit d['objects'][1]['children'][-1]['components'][0]['fillSpeeed']=5; json.dump(d,open(p,'w'))" \
  "scenes/Loading.json: objects[1].children[6].components[0].fillSpeeed"
check wrong_type "$edit d['objects'][1]['children'][-1]['components'][0]['fillSpeed']='fast'; json.dump(d,open(p,'w'))" \
  "fillSpeed: expected a number"
check unknown_component "$edit d['objects'][0]['components'].append({'type':'NoSuchThing'}); json.dump(d,open(p,'w'))" \
  "unknown component"
check dangling_ref "$edit d['objects'][1]['children'][-1]['components'][0]['text_loading']={'ref':'nobody'}; json.dump(d,open(p,'w'))" \
  "nobody"
check required_ref "$edit d['objects'][1]['children'][-1]['components'][0]['_loadingSlider']=None; json.dump(d,open(p,'w'))" \
  "SplashScreen._loadingSlider: required reference is not connected"
check bad_json 'import sys; open(sys.argv[1]+"/scenes/Gameplay.json","a").write("{")' \
  "scenes/Gameplay.json"
check cycle 'import json,sys; p=sys.argv[1]+"/templates/environment/Loop.json"; json.dump({"root":{"name":"L","children":[{"template":"environment/Loop"}]}},open(p,"w"))' \
  "cycle"
spawner='import json,sys; p=sys.argv[1]+"/scenes/Gameplay.json"; d=json.load(open(p)); c=[o for o in d["objects"][1]["children"] if o.get("name")=="Customers"][0]["components"][0];'
check no_spawn_point "$spawner c['customerSpawnPoints']=[]; json.dump(d,open(p,'w'))" \
  "CustomerSpawner.customerSpawnPoints: required list is empty"
check no_exit_point "$spawner c['customerExitPoint']=[]; json.dump(d,open(p,'w'))" \
  "CustomerSpawner.customerExitPoint: required list is empty"
check no_customer_template "$spawner c['folderPath']='shoppers'; json.dump(d,open(p,'w'))" \
  "no customer template in folder \"shoppers\""
check customer_template_gone 'import shutil,sys; shutil.rmtree(sys.argv[1]+"/templates/customers")' \
  "no customer template in folder \"customers\""
exit $status
